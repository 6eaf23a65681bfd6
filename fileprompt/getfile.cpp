// The file name prompt and its double-line frame.
//
// The listing ("?") and the directory change ("\") are done here, without a
// shell: nothing the user types is ever handed to a command interpreter.
#include "fileprompt/getfile.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/pathfolder.h"
#include "console/forms.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/screen.h"
#include "fileprompt/fileexists.h"

namespace {

constexpr int ENTRYWIDTH = 40;
constexpr int DIRFIELDWIDTH = 58;   // columns 21 to 78 of the directory screen
constexpr int MESSAGEWIDTH = 71;    // row 20 from column 10 to the last column
constexpr int DIRSHOWWIDTH = 80;    // longer directory texts show their tail
constexpr int LISTROWS = 23;        // names per page; the prompt takes row 24

struct Direction {
  char code;
  const char* text;
};

constexpr Direction directions[] = {
    {'i', "input"},
    {'o', "output"},
    {'w', "input (wildcards OK)"},
    {'?', "input/output"},
};

constexpr ScreenText promptlabels[] = {
    {3, 32, "Program:"},
    {5, 35, "File:"},
    {7, 22, "Current directory:"},
    {9, 27, "Type of file:"},
    {12, 21, "Enter file name"},
    {13, 24, "or '?' to list current directory"},
    {14, 24, "or '\\' to change directories"},
    {15, 24, "or '/' to abort"},
};

const char* directiontext(char direction) {
  for (const Direction& d : directions)
    if (d.code == direction) return d.text;
  return nullptr;
}

// The current directory, ending in "/". A directory that has gone away
// (removed under us) reads as "./", so a name is still taken relative to it.
std::string currentdirectory() {
  const std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
  std::string directory(path ? path.get() : ".");
  addbackslash(directory);
  return directory;
}

// A name from the file system as it may be shown: control characters would
// be taken by the terminal as commands, so they show as "?".
std::string printable(std::string_view text, size_t width) {
  std::string shown;
  for (unsigned char c : text) {
    if (shown.size() == width) break;
    shown += iscontrol(c) ? '?' : char(c);
  }
  return shown;
}

std::string shortdirectory(const std::string& directory) {
  if (directory.size() <= DIRSHOWWIDTH) return printable(directory, DIRSHOWWIDTH);
  return "..." + printable(std::string_view(directory).substr(directory.size() - (DIRSHOWWIDTH - 3)),
                           DIRSHOWWIDTH - 3);
}

// "*.*" is the old form of "every name".
bool namematches(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  return fnmatch(pattern, name, 0) == 0;
}

std::vector<std::string> listnames(const char* pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!namematches(pattern, name)) continue;
    std::string shown = name;
    struct stat info;
    if (stat(name, &info) == 0 && S_ISDIR(info.st_mode)) shown += '/';
    names.push_back(std::move(shown));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The names of the current directory that match the pattern, sorted, one
// screenful at a time.
void listdirectory(const char* pattern) {
  std::vector<std::string> names = listnames(pattern);
  newscreen();
  if (names.empty()) conwrite(printable(std::string("No names match ") + pattern, 79) + "\n");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && i % LISTROWS == 0) {
      pressanykey();
      newscreen();
    }
    conwrite(printable(names[i], 79) + "\n");
  }
  pressanykey();
}

// Asks for a directory on a screen of its own and changes to it. Esc or an
// empty answer keeps the directory; a failure's message is for the next
// drawing of the prompt.
Outcome changedirectory(const char* program) {
  char answer[DIRFIELDWIDTH + 1] = "";
  newscreen();
  showat(3, 32, "Program:");
  showat(3, 42, program);
  showat(7, 22, "Current directory:");
  showat(7, 42, shortdirectory(currentdirectory()));
  showat(12, 21, "Enter the new directory");
  showat(13, 24, "or leave it empty (or press Esc) to keep it");
  padright(answer, DIRFIELDWIDTH);
  textfield(17, 21, answer);
  showcursor();
  int16_t completed = editfields();
  trimright(answer);
  if (completed == 0 || answer[0] == ' ' || chdir(answer) == 0) return {};
  const std::string message = std::string("Can't change to ") + answer + ": " + std::strerror(errno);
  return failure(printable(message, MESSAGEWIDTH));
}

// The check of an entry by the direction: done accepts it; else the prompt
// shows again, with the message where there is one.
Outcome checkentry(char direction, const char* entry, const std::string& directory, NameRefusal refuse) {
  switch (direction) {
    case 'o': {
      bool device = std::strcmp(entry, "prn") == 0 || std::strcmp(entry, "con") == 0;
      if (!device && refuse != nullptr)
        if (Outcome refused = refuse(directory + entry); !refused) return refused;
      // Whatever holds the name would be replaced: a file that cannot be
      // read, or a link that points nowhere, is asked about too.
      if (device || !nameexists(entry)) return {};
      showat(20, 10, "File already exsists.  Do you want to overwrite it?");
      int16_t overwrite = 0;
      flagfield(20, 62, &overwrite);
      editfields();
      return overwrite != 0 ? Outcome{} : failure();
    }
    case 'i':
      return fileexists(entry) ? Outcome{} : failure("File does not exist");
    case 'w':
      return fileexists(entry) || std::strchr(entry, '*') != nullptr ? Outcome{} : failure("File does not exist");
    default:
      return {};
  }
}

void drawprompt(const char* program, const char* filetype, const char* directiontext,
                const std::string& directory, char* entry, std::string& message) {
  newscreen();
  showtexts(promptlabels);
  showat(3, 42, program);
  showat(5, 42, filetype);
  showat(7, 42, shortdirectory(directory));
  showat(9, 42, directiontext);
  padright(entry, ENTRYWIDTH);
  textfield(17, 21, entry);
  alertcolor();
  showat(20, 10, message);
  normalcolor();
  message.clear();
  drawbox(18, 11, 64, 18);
}

// The prompt itself. limit is the longest result the caller can take; a
// directory and entry longer than that are refused with a message rather
// than cut to a name the user did not choose.
int16_t runprompt(const char* program, const char* filetype, char direction, const char* pattern,
                  std::string& name, size_t limit, NameRefusal refuse) {
  char entry[ENTRYWIDTH + 1];
  std::snprintf(entry, sizeof entry, "%s", name.c_str());
  std::string message;

  const char* shown = directiontext(direction);
  if (shown == nullptr) {
    std::fprintf(stderr, "GETFILE:  Invalid direction:  %c\n", direction);
    std::exit(1);
  }

  for (;;) {
    std::string directory = currentdirectory();
    drawprompt(program, filetype, shown, directory, entry, message);
    showcursor();
    if (editfields() == 0) std::snprintf(entry, sizeof entry, "/");
    trimright(entry);

    switch (entry[0]) {
      case '/':
        newscreen();
        return -1;
      case '?':
        listdirectory(pattern);
        continue;
      case '\\':
        message = changedirectory(program).why;
        continue;
      default:
        break;
    }
    if (Outcome checked = checkentry(direction, entry, directory, refuse); !checked) {
      message = std::move(checked.why);
      continue;
    }
    if (directory.size() + std::strlen(entry) > limit) {
      message = "Name too long: change to a shorter directory first";
      continue;
    }
    newscreen();
    name = directory + entry;
    return 0;
  }
}

void drawedge(int16_t row, int16_t left, int16_t right, char leftcorner, char rightcorner) {
  std::string edge(1, leftcorner);
  if (right - left - 1 > 0) edge.append(size_t(right - left - 1), char(205));
  edge += rightcorner;
  showat(row, left, edge);
}

}  // namespace

int16_t getfile(const char* program, const char* filetype, char direction, const char* pattern,
                char* name) {
  std::string chosen = name;
  int16_t result = runprompt(program, filetype, direction, pattern, chosen, FILENAMESIZE - 1, nullptr);
  if (result == 0) std::snprintf(name, FILENAMESIZE, "%s", chosen.c_str());
  return result;
}

int16_t getfile(const char* program, const char* filetype, char direction, const char* pattern,
                std::string& name, NameRefusal refuse) {
  return runprompt(program, filetype, direction, pattern, name, std::string::npos, refuse);
}

void drawbox(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  drawedge(top, left, right, char(201), char(187));
  for (int16_t row = top + 1; row < bottom; ++row) {
    showat(row, left, std::string(1, char(186)));
    showat(row, right, std::string(1, char(186)));
  }
  drawedge(bottom, left, right, char(200), char(188));
}
