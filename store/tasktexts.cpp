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

}  // namespace

std::string& holdnewbytes() {
  heldbytes().push_back(std::make_unique<std::string>());
  return *heldbytes().back();
}

std::string_view holdfilebytes(std::string bytes) { return holdnewbytes() = std::move(bytes); }

void releasefilebytes(std::string_view keep, std::string_view alsokeep) {
  auto& held = heldbytes();
  const auto kept = [](std::string_view view, const std::string& bytes) {
    return !view.empty() && bytes.data() == view.data();
  };
  std::erase_if(held, [&](const std::unique_ptr<std::string>& bytes) {
    return !kept(keep, *bytes) && !kept(alsokeep, *bytes);
  });
}

const char* programblanks() { return blanks; }

const char* keeptext(std::string_view text) { return textcopies().copy(text); }

// The part of text a task keeps, copied.
static std::string_view keptcopy(std::string_view text) {
  text = tasktextof(text);
  return {keeptext(text), text.size()};
}

void setdescription(Task* task, std::string_view text) { pointdescription(task, keptcopy(text)); }

void setwaitingfor(Task* task, std::string_view text) { pointwaitingfor(task, keptcopy(text)); }

bool blankonly(std::string_view text) { return !text.empty() && text.find_first_not_of(' ') == std::string_view::npos; }
