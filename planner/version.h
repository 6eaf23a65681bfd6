// The planner's version, as the banner, --version and the iCalendar
// export's PRODID give it.
#pragma once

inline constexpr char plannerversion[] = "2.21";
