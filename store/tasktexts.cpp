// The bytes the tasks' texts point into: the data file's bytes held while
// records may point into them, and copies of texts set during the run.
#include "store/tasktexts.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/nomemory.h"

namespace {

// Each held text in a string of its own on the heap: moving the vector
// never moves the bytes.
std::vector<std::unique_ptr<std::string>>& heldbytes() {
  static auto* const held = new std::vector<std::unique_ptr<std::string>>;
  return *held;
}

// Copies of texts, in blocks that are never moved or freed.
class TextCopies {
 public:
  const char* copy(std::string_view text) {
    if (text.empty()) return "";
    if (blockbytes - used_ < text.size()) {
      char* block = new (std::nothrow) char[blockbytes];
      if (block == nullptr) nomemory();
      try {
        blocks_.emplace_back(block);
      } catch (const std::bad_alloc&) {
        delete[] block;
        nomemory();
      }
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return at;
  }

 private:
  static constexpr std::size_t blockbytes = 16 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = blockbytes;
};

TextCopies& textcopies() {
  static auto* const copies = new TextCopies;
  return *copies;
}

constexpr char blanks[TASKTEXTMAX + 1] = "                                                           ";
static_assert(sizeof blanks - 1 == TASKTEXTMAX);

// Reads the records of bytes that formatrecords wrote, one line at a time.
class WrittenLines {
 public:
  explicit WrittenLines(std::string_view bytes) : bytes_(bytes) {}

  // The next line without its LF, when it starts with kind.
  bool next(char kind, std::string_view& rest) {
    if (bytes_.empty() || bytes_[0] != kind) return false;
    const void* end = std::memchr(bytes_.data(), '\n', bytes_.size());
    if (end == nullptr) return false;
    const std::size_t length = std::size_t(static_cast<const char*>(end) - bytes_.data());
    rest = bytes_.substr(1, length - 1);
    bytes_.remove_prefix(length + 1);
    return true;
  }
  bool atend() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// Points one text into its record of lines, when the record holds the very
// text; a blank-only text, which the file leaves out, into the program's
// blanks.
bool rebindtext(WrittenLines& lines, char kind, std::string_view text, const char*& bytes) {
  if (blankonly(text)) {
    bytes = blanks;
    return true;
  }
  std::string_view written;
  if (!lines.next(kind, written) || written != text) return false;
  bytes = written.data();
  return true;
}

}  // namespace

std::string_view holdfilebytes(std::string bytes) {
  auto held = std::make_unique<std::string>(std::move(bytes));
  const std::string_view view = *held;
  heldbytes().push_back(std::move(held));
  return view;
}

void releasefilebytes(std::string_view keep) {
  auto& held = heldbytes();
  std::erase_if(held, [keep](const std::unique_ptr<std::string>& bytes) {
    return keep.empty() || bytes->data() != keep.data();
  });
}

const char* keeptext(std::string_view text) { return textcopies().copy(text); }

void setdescription(Task* task, std::string_view text) {
  text = tasktextof(text);
  task->descriptionbytes = keeptext(text);
  task->descriptionlength = uint8_t(text.size());
}

void setwaitingfor(Task* task, std::string_view text) {
  text = tasktextof(text);
  task->waitingforbytes = keeptext(text);
  task->waitingforlength = uint8_t(text.size());
}

// One walk over list and bytes side by side, each text compared before it
// is pointed into bytes: a text never changes here.
bool rebindtexts(Project* list, std::string_view bytes) {
  WrittenLines lines(bytes);
  std::string_view line;
  for (Project* project = list; project != nullptr; project = project->next) {
    if (!lines.next('h', line)) return false;
    for (Task* task = project->tasks; task != nullptr; task = task->next) {
      if (!lines.next('d', line)) return false;
      if (!rebindtext(lines, 't', taskdescription(task), task->descriptionbytes)) return false;
      if (!rebindtext(lines, 'w', taskwaitingfor(task), task->waitingforbytes)) return false;
    }
  }
  return lines.atend();
}

bool blankonly(std::string_view text) { return !text.empty() && text.find_first_not_of(' ') == std::string_view::npos; }
