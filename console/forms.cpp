// The form's field table and the field editor.
#include "console/forms.h"

#include <cstring>
#include <string>
#include <string_view>

#include "console/input.h"
#include "console/keys.h"
#include "console/output.h"
#include "console/screen.h"
#include "console/terminalio.h"

namespace {

FormField fieldtable[FIELDTABLESIZE];
bool clicktarget[FIELDTABLESIZE];  // a click on the field makes it current
int fieldcount = 0;
int curfield = 0;  // 0 to fieldcount; fieldcount once the form was passed
int curpos = 0;    // cell of the cursor within the current field
// Typed characters go in at the cursor (Ins switches); every form starts
// overwriting, as the editor always did.
bool inserting = false;

void bell() { conwrite("\a"); }
// Moves the cursor one cell left without erasing.
void backspace() { conwrite("\b"); }

FormField& current() { return fieldtable[curfield]; }
char* currenttext() { return static_cast<char*>(current().value); }
int16_t* currentnumber() { return static_cast<int16_t*>(current().value); }

// Same variable at the same place: the screen is showing that field again.
int findfield(int16_t column, int16_t row, const void* value) {
  for (int i = 0; i < fieldcount; ++i) {
    const FormField& f = fieldtable[i];
    if (f.value == value && f.row == row && f.column == column) return i;
  }
  return -1;
}

void addfield(int16_t column, int16_t row, void* value, uint16_t kind, bool target = true) {
  const bool passed = curfield >= fieldcount;
  int index = findfield(column, row, value);
  if (index < 0) {
    if (fieldcount >= FIELDTABLESIZE) return;  // shown, but never edited
    index = fieldcount++;
  }
  fieldtable[index] = FormField{column, row, kind, value};
  clicktarget[index] = target;
  // After a form was passed, editing resumes at the first field shown again.
  if (passed) curfield = index;
}

void startfield() {
  const FormField& f = current();
  gotoxy(f.column, f.row);
  if (f.kind == FIELD_NUMBER) formatnumber(*static_cast<int16_t*>(f.value));
  curpos = 0;
}

void storenumber() {
  const FormField& f = current();
  const int16_t value = readnumbertext(numbertext);
  *static_cast<int16_t*>(f.value) = value;
  shownumat(f.row, f.column, value);
}

void nextfield() {
  curpos = 0;
  if (current().kind == FIELD_NUMBER) storenumber();
  ++curfield;
  if (curfield < fieldcount) startfield();
}

// A control character would move the cursor or change the terminal's state
// if written as it is; the field shows a dot in its cell instead, and the
// text keeps the character.
void showtyped(char c) {
  const unsigned char code = static_cast<unsigned char>(c);
  if (code < 32) {
    conwrite("\xfa");  // code page 437 middle dot
  } else {
    conwrite(std::string_view(&c, 1));
  }
}

void typechar(char* text, KeyCode key) {
  const char c = static_cast<char>(key);
  showtyped(c);
  text[curpos] = c;
  ++curpos;
  if (text[curpos] == '\0') nextfield();
}

// What a key does besides typing; the control keys double the arrows.
// The editing keys (Home, End, Ctrl-End, Ins) act in text fields only.
enum class Move { type, end, next, finish, previous, right, left, home, last, clearrest, insert };

struct KeyMove {
  KeyCode key;
  Move move;
};

constexpr KeyMove movekeys[] = {
    {KEY_ESC, Move::end},
    {KEY_ENTER, Move::next},     {KEY_TAB, Move::next},    {10, Move::next},  // Ctrl-J
    {6, Move::next},             {24, Move::next},                            // Ctrl-F, Ctrl-X
    {KEY_DOWN, Move::next},
    {17, Move::finish},          {23, Move::finish},                          // Ctrl-Q, Ctrl-W
    {KEY_UP, Move::previous},    {1, Move::previous},      {5, Move::previous},  // Ctrl-A, Ctrl-E
    {KEY_RIGHT, Move::right},    {4, Move::right},                            // Ctrl-D
    {KEY_LEFT, Move::left},      {KEY_BACKSPACE, Move::left},
    {19, Move::left},            {KEY_DELETE, Move::left}, {KEY_DEL, Move::left},  // Ctrl-S
    {KEY_HOME, Move::home},      {KEY_END, Move::last},
    {KEY_CTRLEND, Move::clearrest}, {KEY_INSERT, Move::insert},
};

Move movefor(KeyCode key) {
  for (const KeyMove& m : movekeys)
    if (m.key == key) return m.move;
  return Move::type;
}

void previousfield() {
  if (curfield == 0) {
    bell();
    return;
  }
  --curfield;
  startfield();
}

void leftincurrent() {
  if (curpos == 0) {
    bell();
    return;
  }
  --curpos;
  backspace();
}

void movecursor() { gotoxy(int16_t(current().column + curpos), current().row); }

void setinserting(bool on) {
  inserting = on;
  blockcursor(on);  // the block says that typing inserts
}

// The cell after the last one that is not blank; the last cell when the
// field is full.
int lastcell(const char* text) {
  const int width = int(std::strlen(text));
  int after = width;
  while (after > 0 && text[after - 1] == ' ') --after;
  return after < width ? after : width - 1;
}

// Blanks from the cursor to the field's end; the cursor stays.
void clearrest(char* text) {
  const int width = int(std::strlen(text));
  std::memset(text + curpos, ' ', std::size_t(width - curpos));
  conwrite(std::string(std::size_t(width - curpos), ' '));
  movecursor();
}

// The character goes in at the cursor and the rest of the field moves one
// cell right. A field whose last cell is not blank has no room: the bell,
// and nothing changes.
void insertchar(char* text, KeyCode key) {
  const std::size_t width = std::strlen(text);
  if (text[width - 1] != ' ') {
    bell();
    return;
  }
  const std::size_t at = std::size_t(curpos);
  std::memmove(text + at + 1, text + at, width - 1 - at);
  text[at] = static_cast<char>(key);
  showtyped(text[at]);
  conwritestored(std::string_view(text + at + 1, width - 1 - at));
  ++curpos;
  if (text[curpos] == '\0')
    nextfield();
  else
    movecursor();
}

bool iseditingkey(Move move) {
  return move == Move::home || move == Move::last || move == Move::clearrest || move == Move::insert;
}

// The menu prompt's field (choicefield) is the one text field that is no
// click target; its cell holds a choice, not a text to edit, so the editing
// keys ring there as any other key without a character.
bool ischoice(int index) { return fieldtable[index].kind == FIELD_TEXT && !clicktarget[index]; }

void textkey(KeyCode key, Move move) {
  char* text = currenttext();
  // A text without characters has no cell to edit; never write past it.
  if (text[0] == '\0' && (move == Move::type || move == Move::right)) {
    nextfield();
    return;
  }
  if (iseditingkey(move) && (text[0] == '\0' || ischoice(curfield))) move = Move::type;
  switch (move) {
    case Move::previous: previousfield(); break;
    case Move::left: leftincurrent(); break;
    case Move::right:
      ++curpos;
      if (text[curpos] == '\0')
        nextfield();
      else
        movecursor();
      break;
    case Move::home:
      curpos = 0;
      movecursor();
      break;
    case Move::last:
      curpos = lastcell(text);
      movecursor();
      break;
    case Move::clearrest: clearrest(text); break;
    case Move::insert: setinserting(!inserting); break;
    default:
      // A key without a character has nothing to type.
      if (key == 0 || key > 255)
        bell();
      else if (inserting)
        insertchar(text, key);
      else
        typechar(text, key);
  }
}

bool isnumberchar(KeyCode key) {
  if (key == ' ' || (key >= '0' && key <= '9')) return true;
  return (key == '+' || key == '-') && curpos == 0;
}

void numberkey(KeyCode key, Move move) {
  switch (move) {
    case Move::previous:
      storenumber();
      if (curfield == 0) {
        bell();
        startfield();  // back to the field's first cell, as after entering it
      } else {
        previousfield();
      }
      break;
    case Move::left: leftincurrent(); break;
    case Move::right:
      if (curpos == 5) {
        nextfield();
      } else {
        ++curpos;
        movecursor();
      }
      break;
    default:
      // The editing keys of text fields ring here, as every key without a
      // character does.
      if (isnumberchar(key))
        typechar(numbertext, key);
      else
        bell();
  }
}

// 1 for a yes key, 0 for a no key, -1 for any other.
int flagvalue(KeyCode key) {
  switch (key) {
    case 'Y': case 'y': case 'T': case 't': case '1': return 1;
    case 'N': case 'n': case 'F': case 'f': case '0': return 0;
    default: return -1;
  }
}

void flagkey(KeyCode key, Move move) {
  switch (move) {
    case Move::previous: previousfield(); break;
    case Move::left: bell(); break;
    case Move::right: nextfield(); break;
    default: {
      const int value = flagvalue(key);
      if (value < 0) {
        bell();
        return;
      }
      const char c = static_cast<char>(key);
      conwrite(std::string_view(&c, 1));
      *currentnumber() = int16_t(value);
      nextfield();
    }
  }
}

// The cells a field takes on the screen.
int fieldwidth(const FormField& f) {
  switch (f.kind) {
    case FIELD_TEXT: return int(std::strlen(static_cast<const char*>(f.value)));
    case FIELD_NUMBER: return 6;
    default: return 1;
  }
}

// The field a click at row, column points at (the latest registered where
// entries share cells), or -1.
int clickedfield(int row, int column) {
  for (int i = fieldcount - 1; i >= 0; --i) {
    const FormField& f = fieldtable[i];
    if (clicktarget[i] && f.row == row && column >= f.column && column < f.column + fieldwidth(f)) return i;
  }
  return -1;
}

bool anyclicktarget() {
  for (int i = 0; i < fieldcount; ++i)
    if (clicktarget[i]) return true;
  return false;
}

// A click on a field makes it current with the cursor on the clicked cell;
// the field left behind is left as any move leaves it (a number stored).
void movetofield(int index, int column) {
  if (current().kind == FIELD_NUMBER) storenumber();
  curfield = index;
  startfield();
  if (current().kind != FIELD_FLAG) curpos = column - current().column;
  movecursor();
}

// The next key for the editor; false when a click moved to a field
// instead. A click elsewhere is a region's key, or nothing.
bool editorkey(KeyCode& key) {
  const Input input = getinput();
  if (!input.click) {
    key = input.key;
    return true;
  }
  const int index = clickedfield(input.row, input.column);
  if (index >= 0) {
    movetofield(index, input.column);
    return false;
  }
  switch (clickkey(input, anyclicktarget(), key)) {
    case ClickGives::nothing: return false;
    case ClickGives::regionkeys:
      // The region's keys are a whole answer: typed from the field's start,
      // over what was typed before (shown again as the variable holds it).
      if (current().kind == FIELD_NUMBER) shownumat(current().row, current().column, *currentnumber());
      if (inserting) setinserting(false);  // over it, not pushing it aside
      startfield();
      return true;
    case ClickGives::cellcharacter: return true;
  }
  return false;
}

void showtextfield(int16_t row, int16_t column, char* text, bool target) {
  inputcolor();
  showstoredat(row, column, text);
  normalcolor();
  addfield(column, row, text, FIELD_TEXT, target);
}

}  // namespace

int16_t readnumbertext(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    if (number > 32768) number = 32768;  // saturate: the range ends here
  }
  if (negative) number = -number;
  if (number > 32767) number = 32767;
  return int16_t(number);
}

void newscreen() {
  cls();
  fieldcount = 0;
  curfield = 0;
  clearregions();
}

void textfield(int16_t row, int16_t column, char* text) { showtextfield(row, column, text, true); }

void choicefield(int16_t row, int16_t column, char* text) { showtextfield(row, column, text, false); }

void numberfield(int16_t row, int16_t column, int16_t* value) {
  inputcolor();
  shownumat(row, column, *value);
  normalcolor();
  addfield(column, row, value, FIELD_NUMBER);
}

void flagfield(int16_t row, int16_t column, int16_t* value) {
  inputcolor();
  showflagat(row, column, *value);
  normalcolor();
  addfield(column, row, value, FIELD_FLAG);
}

namespace {

// The form is left: normal colours, and the cursor's own shape if it was
// inserting.
int16_t leaveform(int16_t result) {
  normalcolor();
  if (inserting) setinserting(false);
  return result;
}

}  // namespace

int16_t editfields() {
  inputcolor();
  if (curfield < fieldcount) {
    startfield();
    showcursor();
  }
  for (;;) {
    if (curfield >= fieldcount) return leaveform(1);
    KeyCode key;
    if (!editorkey(key)) continue;
    const Move move = movefor(key);
    // Keys that act alike in every kind of field.
    if (move == Move::end) return leaveform(0);
    if (move == Move::next) {
      nextfield();
      continue;
    }
    if (move == Move::finish) {
      nextfield();
      curfield = fieldcount;
      continue;
    }
    switch (current().kind) {
      case FIELD_TEXT: textkey(key, move); break;
      case FIELD_NUMBER: numberkey(key, move); break;
      default: flagkey(key, move); break;
    }
  }
}

void padrighttext(char* text, int width) {
  const int length = int(std::strlen(text));
  if (length >= width) return;
  std::memset(text + length, ' ', size_t(width - length));
  text[width] = '\0';
}

void trimright(char* text) {
  const size_t length = std::strlen(text);
  for (size_t i = length; i > 1 && text[i - 1] == ' '; --i) text[i - 1] = '\0';
}
