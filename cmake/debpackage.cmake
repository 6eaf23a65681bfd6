# A Debian package of what `cmake --install` installs (the programs and
# their manual pages), made by `cpack -G DEB` in the build tree. The
# runtime dependencies (libvterm, the C and C++ libraries) are read from the
# programs by dpkg-shlibdeps (Debian package dpkg-dev).
set(DUEBOOK_PACKAGE_MAINTAINER "duebook maintainers <duebook@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duebook)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal planner of projects, tasks and due dates for the text terminal")
set(CPACK_PACKAGE_DESCRIPTION [[duebook keeps projects, each with an ordered list of tasks that carry
five dates, a description, a waiting-for note and milestone and
critical-path flags, worked through full-screen menus and forms. It lists
unfinished and overdue tasks, prints a due-date report for logins and
scripts, and exports the tasks as an iCalendar file.
alarmset adds an alarm to an alarm file of five slots; alarmwatch rings
each alarm at its time.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DUEBOOK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
