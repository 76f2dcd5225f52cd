// The window-file reader, the windows model, the host's window operations,
// and the plug-in's own window files.
#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <future>
#include <thread>

#include "host/Host.h"
#include "host/HostApi.h"
#include "host/Windows.h"

namespace fs = std::filesystem;
using flyhost::Control;
using flyhost::ControlKind;
using flyhost::ParseWindowFile;
using flyhost::Window;
using flyhost::WindowSystem;

namespace {

// Packs four characters into a number, the first in the highest byte: "cvMN" becomes 0x63764D4E.
// It has to agree with FourCC, as the tests use both for the same ids. The uint8_t casts keep a
// character above 0x7F from spreading its sign into the higher bytes. A string of another length
// gives 0.
uint32_t Code(const std::string& id) {
  return id.size() == 4 ? (uint32_t(uint8_t(id[0])) << 24) | (uint32_t(uint8_t(id[1])) << 16) |
                              (uint32_t(uint8_t(id[2])) << 8) | uint32_t(uint8_t(id[3]))
                        : 0;
}

// A scratch folder for window files, removed afterwards.
class WinDir : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }
  // Replaces a file of the same name. The returned path is the one to expect in error messages.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = (fs::path(dir_) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // The pointer goes into w.controls, so it holds only while the window exists and its controls
  // are not changed. nullptr means that no control has this id.
  const Control* Find(const Window& w, const char* id) {
    for (const Control& c : w.controls)
      if (c.id == Code(id)) return &c;
    return nullptr;
  }
  corvatest::TempDir temp_;
  std::string dir_;
};

// ------------------------------------------------------------ reader

using WinFileTest = WinDir;

TEST_F(WinFileTest, ReadsEveryKindWithItsParts) {
  // One file with the awkward forms side by side: a byte order mark, CRLF endings, escaped quotes,
  // a '#' inside quotes and one after the values, and parts indented with blanks or a tab.
  std::string path = Write("all.win",
                           "\xEF\xBB\xBF# a comment\r\n"
                           "window cvMN \"Corva \\\"Link\\\"\"\r\n"
                           "\n"
                           "list hist \"History\"\n"
                           "  column 1024 \"History\"\n"
                           "  column 45\n"
                           "  line \"a # b\" \"c\"\n"
                           "text text \"C:\\dir\" state=1   # trailing comment\n"
                           "label atcv \"0\"\n"
                           "button okBn \"OK\"\n"
                           "popup mp__ \"Distance\"\n"
                           "  item \"------\"\n"
                           "  item mp5_ \"5 NM\"\n"
                           "\titem \"10 NM\"\n"
                           "check idnt \"Auto weather\" state=1\n"
                           "radio vAut\n"
                           "picture sPic \"splash.pbm\"\n"
                           "value atco \"Alt\" label=atcv number=-250\n"
                           "number paPr \"\" number=7\n"
                           "menu cnmn \"Connection\"\n"
                           "  item conn \"Connect\"\n"
                           "  item exit \"Exit\"\n");
  Window w;
  std::string error;
  ASSERT_TRUE(ParseWindowFile(path, w, error)) << error;
  EXPECT_EQ(w.id, FourCC("cvMN"));
  EXPECT_EQ(w.title, "Corva \"Link\"");
  // Columns, lines and items belong to the control above them and are not counted.
  ASSERT_EQ(w.controls.size(), 11u);

  const Control* hist = Find(w, "hist");
  ASSERT_TRUE(hist);
  EXPECT_EQ(hist->kind, ControlKind::List);
  ASSERT_EQ(hist->columns.size(), 2u);
  EXPECT_EQ(hist->columns[0].width, 1024);
  EXPECT_EQ(hist->columns[0].title, "History");
  EXPECT_EQ(hist->columns[1].width, 45);
  EXPECT_EQ(hist->columns[1].title, "");
  ASSERT_EQ(hist->lines.size(), 1u);
  // A '#' inside quotes is text, not the start of a comment.
  EXPECT_EQ(hist->lines[0], (std::vector<std::string>{"a # b", "c"}));

  const Control* text = Find(w, "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->kind, ControlKind::Text);
  EXPECT_EQ(text->text, "C:\\dir");  // an unknown escape keeps its backslash
  EXPECT_EQ(text->state, 1);

  const Control* popup = Find(w, "mp__");
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->kind, ControlKind::Popup);
  ASSERT_EQ(popup->items.size(), 3u);
  EXPECT_EQ(popup->items[0].id, 0u);  // no id: its index
  EXPECT_EQ(popup->items[0].text, "------");
  EXPECT_EQ(popup->items[1].id, FourCC("mp5_"));
  // The index counts all items, with or without an id: the third item gets 2 although the second
  // has an id of its own.
  EXPECT_EQ(popup->items[2].id, 2u);
  EXPECT_EQ(popup->selected, 0);

  const Control* value = Find(w, "atco");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->kind, ControlKind::Value);
  // The label is stored as a packed id, not as text, so a value control can find it in the same
  // window.
  EXPECT_EQ(value->label, FourCC("atcv"));
  EXPECT_EQ(value->number, -250);

  // The kinds without parts of their own, plus the menu, need only their kind and text checked. A
  // control without a quoted text has an empty one.
  struct Expect {
    const char* id;
    ControlKind kind;
    const char* text;
  } expects[] = {{"atcv", ControlKind::Label, "0"},
                 {"okBn", ControlKind::Button, "OK"},
                 {"idnt", ControlKind::Check, "Auto weather"},
                 {"vAut", ControlKind::Radio, ""},
                 {"sPic", ControlKind::Picture, "splash.pbm"},
                 {"paPr", ControlKind::Number, ""},
                 {"cnmn", ControlKind::Menu, "Connection"}};
  for (const Expect& e : expects) {
    const Control* c = Find(w, e.id);
    ASSERT_TRUE(c) << e.id;
    EXPECT_EQ(c->kind, e.kind) << e.id;
    EXPECT_EQ(c->text, e.text) << e.id;
  }
  EXPECT_EQ(Find(w, "idnt")->state, 1);
  EXPECT_EQ(Find(w, "paPr")->number, 7);
  const Control* menu = Find(w, "cnmn");
  ASSERT_EQ(menu->items.size(), 2u);
  EXPECT_EQ(menu->items[1].id, FourCC("exit"));
  EXPECT_EQ(menu->items[1].text, "Exit");
}

TEST_F(WinFileTest, BrokenFilesFailWithFileAndLineAndLeaveTheOutputAlone) {
  struct Case {
    const char* name;
    std::string text;
    int line;  // 0: the error names no line
    // A piece of the expected message, so the wording around it may change.
    const char* why;
  } cases[] = {
      {"short id", "window cvMN\nlabel abc \"x\"\n", 2, "four characters"},
      {"long id", "window cvMN\nlabel abcde\n", 2, "four characters"},
      {"short window id", "window cvM \"x\"\n", 1, "four characters"},
      {"quoted id", "window cvMN\nlabel \"abcd\"\n", 2, "four characters"},
      {"short item id", "window cvMN\npopup mp__\n  item mp5 \"5 NM\"\n", 3, "four characters"},
      {"unterminated", "window cvMN\n\nbutton okBn \"OK\n", 3, "unterminated"},
      {"escaped end quote", "window cvMN\nbutton okBn \"OK\\\"\n", 2, "unterminated"},
      {"text after quote", "window cvMN\nbutton okBn \"OK\"x\n", 2, "closing quote"},
      {"stray quote", "window cvMN\nbutton ok\"Bn\n", 2, "quote"},
      {"unknown kind", "window cvMN\nslider sFrq\n", 2, "unknown keyword"},
      {"no window first", "# c\nlabel stLb\nwindow cvMN\n", 2, "first line"},
      {"second window", "window cvMN\nwindow cvCN\n", 2, "second window"},
      {"empty file", "# nothing\n\n", 0, "no window"},
      {"item outside", "window cvMN\nlabel stLb\n  item conn \"x\"\n", 3, "item outside"},
      {"column outside", "window cvMN\npopup mp__\n  column 10 \"x\"\n", 3, "column outside"},
      {"bad width", "window cvMN\nlist hist\n  column wide \"x\"\n", 3, "column"},
      {"twice", "window cvMN\ncheck idnt\ntext idnt\n", 3, "twice"},
      {"item twice", "window cvMN\nmenu cnmn\n item conn\n item conn\n", 4, "twice"},
      {"unknown attribute", "window cvMN\ncheck idnt \"x\" colour=red\n", 2, "unknown attribute"},
      {"attribute of another kind", "window cvMN\nlabel stLb \"x\" state=1\n", 2, "does not apply"},
      {"bad number", "window cvMN\ncheck idnt state=on\n", 2, "bad value"},
      {"loose word", "window cvMN\nbutton okBn \"OK\" big\n", 2, "unexpected"},
      {"label names nothing", "window cvMN\nlabel x___\nvalue atco label=atcv\n", 3,
       "names no label"},
      {"label names a button", "window cvMN\nvalue atco label=okBn\nbutton okBn\n", 2,
       "names no label"},
      {"binary", std::string("window cvMN\nlab\0el\n", 19), 2, "control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write("bad.win", c.text);
    Window w;
    // Values the window holds beforehand. A reader that filled the caller's window while still
    // parsing would overwrite them before it met the error.
    w.id = 42;
    w.title = "kept";
    std::string error;
    EXPECT_FALSE(ParseWindowFile(path, w, error));
    // Messages start with path:line:, or with the path alone where no line is to blame. A label=
    // that names no label is reported at the value control's line, even if the control it names
    // comes later in the file.
    std::string where = c.line > 0 ? path + ":" + std::to_string(c.line) + ":" : path + ":";
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(where, 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(w.id, 42u);
    EXPECT_EQ(w.title, "kept");
    EXPECT_TRUE(w.controls.empty());
  }
}

TEST_F(WinFileTest, FindsTheFileWhateverTheCaseOfItsName) {
  Write("cvAcft.WIN", "window cvAC \"A\"\n");
  Window w;
  std::string error;
  // Both the name and the extension differ in case from the file on disk, which a case-sensitive
  // file system would not match by itself.
  EXPECT_TRUE(ParseWindowFile(dir_ + "/CVACFT.win", w, error)) << error;
  EXPECT_EQ(w.id, FourCC("cvAC"));
  EXPECT_FALSE(ParseWindowFile(dir_ + "/missing.win", w, error));
  // When nothing matches, the error names the path as the caller gave it.
  EXPECT_NE(error.find(dir_ + "/missing.win"), std::string::npos) << error;
}

// Help and completion read the windows that are not open from the root.
TEST_F(WinFileTest, TheRootsWindowFilesAreItsParsableRegularWinFiles) {
  Write("cvMain.win", "window cvMN \"M\"\n");
  Write("cvAcft.WIN", "window cvAC \"A\"\n");
  Write("broken.win", "window cvBR \"B\"\nlabel abc\n");
  Write("notes.txt", "window cvTX \"T\"\n");
  fs::create_directory(fs::path(dir_) / "folder.win");
  std::string here = fs::current_path().string();
  fs::current_path(dir_);
  std::vector<Window> found = flyhost::RootWindowFiles();
  fs::current_path(here);
  std::map<std::string, uint32_t> byFile;
  for (const Window& w : found) byFile[w.file] = w.id;
  EXPECT_EQ(byFile, (std::map<std::string, uint32_t>{{"cvAcft.WIN", FourCC("cvAC")},
                                                     {"cvMain.win", FourCC("cvMN")}}));
}

// ------------------------------------------------------------ model

const char kTestWindow[] =
    "window cvTS \"Test\"\n"
    "list hist\n"
    "  column 100 \"A\"\n"
    "  column 100 \"B\"\n"
    "text text \"\"\n"
    "text pwd_ \"\"\n"
    "popup mp__\n"
    "  item \"------\"\n"
    "  item mp5_ \"5 NM\"\n"
    "  item mp10 \"10 NM\"\n"
    "check idnt\n"
    "radio vfrB\n"
    "radio ifrB\n"
    "radio svfB\n"
    "value atco label=atcv\n"
    "label atcv \"0\"\n"
    "menu cnmn\n"
    "  item conn \"Connect\"\n";

constexpr uint32_t kW = FourCC("cvTS");

// Starts each test with kTestWindow open under the id kW for owner 7, so the tests find one window
// that is already on the list.
class WindowSystemTest : public WinDir {
 protected:
  void SetUp() override {
    // Must come first: Write needs dir_, which the base class sets.
    WinDir::SetUp();
    file_ = Write("test.win", kTestWindow);
    ASSERT_EQ(ws_.Open(kW, file_, 7), 1) << ws_.LastError();
  }
  // Returns a cell as a string, cut to 63 characters. A cell that does not exist comes back as "",
  // so the tests can ask for any position.
  std::string Cell(int line, int column) {
    char buffer[64];
    ws_.ListGetCell(kW, FourCC("hist"), line, column, buffer, sizeof buffer);
    return buffer;
  }
  WindowSystem ws_;
  std::string file_;
};

TEST_F(WindowSystemTest, OpeningTwiceDoesNothingAndReopeningReadsTheFile) {
  ws_.SetText(kW, FourCC("text"), "typed");
  EXPECT_EQ(ws_.Open(kW, file_, 7), 0);
  EXPECT_EQ(ws_.OpenCount(kW), 1);
  ASSERT_TRUE(ws_.Snapshot(kW));
  EXPECT_EQ(ws_.Snapshot(kW)->owner, 7);
  EXPECT_EQ(ws_.ControlSnapshot(kW, FourCC("text"))->text, "typed");

  ws_.Close(kW);
  EXPECT_FALSE(ws_.IsOpen(kW));
  EXPECT_FALSE(ws_.Snapshot(kW));
  EXPECT_EQ(ws_.Open(kW, file_, 7), 1);
  EXPECT_EQ(ws_.OpenCount(kW), 2);
  EXPECT_EQ(ws_.ControlSnapshot(kW, FourCC("text"))->text, "");
}

TEST_F(WindowSystemTest, FailedOpensLeaveNoWindowAndSayWhy) {
  const uint32_t other = FourCC("cvCN");
  EXPECT_EQ(ws_.Open(other, dir_ + "/none.win", 7), 0);
  EXPECT_NE(ws_.LastError().find("none.win"), std::string::npos);
  EXPECT_EQ(ws_.Open(other, file_, 7), 0);  // the file holds another window
  EXPECT_NE(ws_.LastError().find("cvTS"), std::string::npos);
  EXPECT_EQ(ws_.Open(other, Write("bad.win", "window cvCN\nlabel x\n"), 7), 0);
  // The reader's message comes through with its line number: "label x" on the second line has an
  // id that is too short.
  EXPECT_NE(ws_.LastError().find(":2:"), std::string::npos);
  EXPECT_FALSE(ws_.IsOpen(other));
  EXPECT_EQ(ws_.OpenCount(other), 0);
  // Three failed opens must leave neither a window nor a count, so the list holds just the window
  // from SetUp.
  EXPECT_EQ(ws_.OpenWindows(), std::vector<uint32_t>{kW});
}

TEST_F(WindowSystemTest, RaiseAndMinimizeOrderTheWindows) {
  const uint32_t b = FourCC("cvCN");
  ASSERT_EQ(ws_.Open(b, Write("b.win", "window cvCN\n"), 7), 1);
  // The list runs from the back to the front: the last window opened is the last entry and the top
  // one.
  EXPECT_EQ(ws_.OpenWindows(), (std::vector<uint32_t>{kW, b}));
  EXPECT_EQ(ws_.TopWindow(), b);
  ws_.Minimize(kW);
  EXPECT_TRUE(ws_.Snapshot(kW)->minimized);
  // Raising moves the window to the front and also ends its minimized state.
  ws_.Raise(kW);
  EXPECT_EQ(ws_.OpenWindows(), (std::vector<uint32_t>{b, kW}));
  EXPECT_FALSE(ws_.Snapshot(kW)->minimized);
  ws_.Close(kW);
  // With the top window closed, the next one behind it becomes the top.
  EXPECT_EQ(ws_.TopWindow(), b);
  ws_.Reset();
  // 0 stands for no window. Reset clears the open counts as well, which Close does not.
  EXPECT_EQ(ws_.TopWindow(), 0u);
  EXPECT_EQ(ws_.OpenCount(b), 0);
}

TEST_F(WindowSystemTest, TextIsCutToTheBuffer) {
  ws_.SetText(kW, FourCC("text"), "ABCDEFGH");
  struct Case {
    int32_t capacity;
    const char* expect;  // nullptr: the buffer stays untouched
  } cases[] = {{-1, nullptr}, {0, nullptr}, {1, ""}, {4, "ABC"}, {9, "ABCDEFGH"}, {64, "ABCDEFGH"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    char buffer[80];
    // The fill shows which bytes the call wrote.
    std::memset(buffer, '#', sizeof buffer);
    int32_t n = ws_.GetText(kW, FourCC("text"), buffer, c.capacity);
    if (!c.expect) {
      EXPECT_EQ(buffer[0], '#');
      continue;
    }
    EXPECT_STREQ(buffer, c.expect);
    // The result is the number of characters copied, not the length of the full text: capacity 4
    // gives "ABC" and 3.
    EXPECT_EQ(n, int32_t(std::strlen(c.expect)));
    EXPECT_EQ(buffer[std::strlen(c.expect) + 1], '#');  // nothing written past the NUL
  }
  char buffer[8] = "old";
  // The old content must not survive, or a caller could take it for the text of the control.
  EXPECT_EQ(ws_.GetText(kW, FourCC("none"), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");  // an unknown control reads as empty
}

TEST_F(WindowSystemTest, PopupSelectsByItemIdAndReportsTheIndex) {
  const uint32_t p = FourCC("mp__");
  char buffer[20];
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 0);  // shows its first item
  EXPECT_STREQ(buffer, "------");

  ws_.PopupSelect(kW, p, FourCC("mp10"));
  // Selection goes in by item id and comes out as an index: mp10 is the third item, so 2.
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "10 NM");
  ws_.PopupSelect(kW, p, FourCC("mp40"));  // no such item: unchanged
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 2);
  ws_.PopupSelect(kW, p, 0);  // the item without id
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 0);

  // Rebuilt as the pilot pop-up is: items by index.
  ws_.PopupClear(kW, p);
  // An emptied pop-up has no selection: -1 and an empty text, not the index it had before.
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "");
  ws_.PopupAdd(kW, p, 0, "------");
  ws_.PopupAdd(kW, p, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // The first item added to an empty pop-up is selected without a call to PopupSelect.
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 0);
  ws_.PopupSelect(kW, p, 1);
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "ABCDEFGHIJKLMNOPQRS");  // 19 characters and the NUL

  uint32_t item = 0;
  // The user's pick takes an index, unlike PopupSelect. Two items are left, so 2 is out of range
  // and is refused.
  EXPECT_FALSE(ws_.UserPickPopup(kW, p, 2, &item));
  // Hands back the id of the picked item, here 0 as given to PopupAdd.
  EXPECT_TRUE(ws_.UserPickPopup(kW, p, 0, &item));
  EXPECT_EQ(item, 0u);
  EXPECT_EQ(ws_.PopupSelection(kW, p, buffer, sizeof buffer), 0);
}

TEST_F(WindowSystemTest, ListLinesColumnsAndCells) {
  const uint32_t l = FourCC("hist");
  // New lines start without cells. They get them as ListSetCell fills them.
  for (int i = 0; i < 3; ++i) ws_.ListAddLine(kW, l);
  ASSERT_EQ(ws_.ListCount(kW, l), 3);
  EXPECT_EQ(ws_.ListColumnCount(kW, l), 2);

  ws_.ListSetCell(kW, l, 0, 1, "zero-b");  // grows the empty line
  ws_.ListSetCell(kW, l, 1, 0, "one");
  ws_.ListSetCell(kW, l, 2, 0, "two");
  ws_.ListSetCell(kW, l, 3, 0, "none");  // no such line
  ws_.ListSetCell(kW, l, -1, 0, "none");
  ws_.ListSetCell(kW, l, 1, 2, "none");  // no such column
  ws_.ListSetCell(kW, l, 1, -1, "none");
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_EQ(Cell(0, 1), "zero-b");
  EXPECT_EQ(Cell(1, 0), "one");
  EXPECT_EQ(Cell(1, 1), "");
  EXPECT_EQ(Cell(1, 2), "");
  EXPECT_EQ(Cell(3, 0), "");
  EXPECT_EQ(ws_.ListCount(kW, l), 3);
  auto snap = ws_.ControlSnapshot(kW, l);
  // Column 1 of this line reads as "" although the line stores just one cell. Code that walks a
  // snapshot has to check the size of each line before it takes a cell.
  EXPECT_EQ(snap->lines[1], std::vector<std::string>{"one"});

  char small[3] = {'#', '#', '#'};
  // Three bytes hold two characters and the NUL, so "one" is cut to "on" and the result is 2.
  EXPECT_EQ(ws_.ListGetCell(kW, l, 1, 0, small, 3), 2);
  EXPECT_STREQ(small, "on");
  small[0] = '#';
  EXPECT_EQ(ws_.ListGetCell(kW, l, 1, 0, small, 0), 0);
  EXPECT_EQ(small[0], '#');

  // Selection and shown line follow the deleted line.
  EXPECT_FALSE(ws_.UserPickLine(kW, l, 3));
  EXPECT_TRUE(ws_.UserPickLine(kW, l, 2));
  ws_.ListShowLine(kW, l, 2);
  ws_.ListShowLine(kW, l, 9);  // ignored
  EXPECT_EQ(ws_.ControlSnapshot(kW, l)->shownLine, 2);
  ws_.ListDeleteLine(kW, l, 0);
  EXPECT_EQ(ws_.ListCount(kW, l), 2);
  EXPECT_EQ(Cell(0, 0), "one");
  EXPECT_EQ(ws_.ListSelection(kW, l), 1);
  EXPECT_EQ(ws_.ControlSnapshot(kW, l)->shownLine, 1);
  ws_.ListDeleteLine(kW, l, 1);
  // Deleting the selected line clears the selection instead of passing it to a neighbour.
  EXPECT_EQ(ws_.ListSelection(kW, l), -1);
  ws_.ListDeleteLine(kW, l, 5);  // ignored
  EXPECT_EQ(ws_.ListCount(kW, l), 1);

  ws_.ListClear(kW, l);
  EXPECT_EQ(ws_.ListCount(kW, l), 0);
  // Clearing the lines keeps the columns, and clearing the columns below keeps the lines: the two
  // are independent.
  EXPECT_EQ(ws_.ListColumnCount(kW, l), 2);
  ws_.ListAddLine(kW, l);
  ws_.ListClearColumns(kW, l);
  EXPECT_EQ(ws_.ListColumnCount(kW, l), 0);
  EXPECT_EQ(ws_.ListCount(kW, l), 1);
  ws_.ListAddColumn(kW, l, 1024, "History");
  auto cols = ws_.ControlSnapshot(kW, l)->columns;
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].width, 1024);
  EXPECT_EQ(cols[0].title, "History");

  // List operations on a control of another kind change nothing.
  ws_.ListAddLine(kW, FourCC("text"));
  // A control of another kind counts as an empty list, with 0 lines and selection -1, so callers
  // get a plain answer.
  EXPECT_EQ(ws_.ListCount(kW, FourCC("text")), 0);
  EXPECT_EQ(ws_.ListSelection(kW, FourCC("text")), -1);
}

TEST_F(WindowSystemTest, OneRadioButtonOnPerWindow) {
  const uint32_t vfr = FourCC("vfrB"), ifr = FourCC("ifrB"), svf = FourCC("svfB");
  ws_.SetCheck(kW, FourCC("idnt"), 1);
  ws_.SetRadio(kW, vfr, 1);
  // Switching one radio button on switches the others in the window off, here vfrB.
  ws_.SetRadio(kW, svf, 1);
  EXPECT_EQ(ws_.GetRadio(kW, vfr), 0);
  EXPECT_EQ(ws_.GetRadio(kW, ifr), 0);
  EXPECT_EQ(ws_.GetRadio(kW, svf), 1);
  EXPECT_EQ(ws_.GetCheck(kW, FourCC("idnt")), 1);  // check boxes are no part of it
  EXPECT_TRUE(ws_.UserRadio(kW, ifr));
  EXPECT_EQ(ws_.GetRadio(kW, svf), 0);
  EXPECT_EQ(ws_.GetRadio(kW, ifr), 1);
  // Switching the active button off turns no other one on, so a window may have none on.
  ws_.SetRadio(kW, ifr, 0);
  EXPECT_EQ(ws_.GetRadio(kW, ifr), 0);
  // UserCheck also works on a radio button, both ways, while UserRadio refuses a check box.
  EXPECT_TRUE(ws_.UserCheck(kW, vfr, true));
  EXPECT_EQ(ws_.GetRadio(kW, vfr), 1);
  EXPECT_TRUE(ws_.UserCheck(kW, vfr, false));
  EXPECT_EQ(ws_.GetRadio(kW, vfr), 0);

  EXPECT_FALSE(ws_.UserRadio(kW, FourCC("idnt")));
  EXPECT_FALSE(ws_.UserCheck(kW, FourCC("text"), true));
  EXPECT_FALSE(ws_.UserType(kW, FourCC("idnt"), "x"));
  // An unknown window is refused just like a control of the wrong kind.
  EXPECT_FALSE(ws_.UserType(FourCC("cvXX"), FourCC("text"), "x"));
}

TEST_F(WindowSystemTest, ValueControlWritesItsLabel) {
  EXPECT_TRUE(ws_.UserSetValue(kW, FourCC("atco"), 250));
  EXPECT_EQ(ws_.ControlSnapshot(kW, FourCC("atco"))->number, 250);
  char buffer[16];
  ws_.GetText(kW, FourCC("atcv"), buffer, sizeof buffer);
  // The number is written to the control named by label=, as text: 250 becomes "250" in atcv.
  EXPECT_STREQ(buffer, "250");
  // atcv is the label itself. It has no value to set, so the call is refused.
  EXPECT_FALSE(ws_.UserSetValue(kW, FourCC("atcv"), 1));
}

TEST_F(WindowSystemTest, CellObserverSeesEverySetCellOutsideTheLock) {
  const uint32_t l = FourCC("hist");
  ws_.ListAddLine(kW, l);
  struct Seen {
    uint32_t w, c;
    int line, column;
    std::string text;
    // What a second thread read from the model during the callback, or -1 if it got no answer in
    // time.
    int countFromOtherThread;
  };
  std::vector<Seen> seen;
  // Declared outside the observer so that it can be joined after the write. A join inside would
  // hang for good if the model's lock were held during the callback.
  std::thread other;
  std::promise<int> count;
  ws_.SetCellObserver([&](uint32_t w, uint32_t c, int line, int column, const std::string& t) {
    // Another thread must get into the model while the observer runs.
    other = std::thread([&] { count.set_value(ws_.ListCount(kW, l)); });
    auto result = count.get_future();
    // The time limit turns a held lock into a failed check instead of a test that never ends.
    bool done = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    seen.push_back({w, c, line, column, t, done ? result.get() : -1});
  });
  ws_.ListSetCell(kW, l, 0, 1, "hello");
  ws_.ListSetCell(kW, l, 1, 0, "dropped");
  // Join before count goes out of scope, because the thread sets its value by reference.
  if (other.joinable()) other.join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].w, kW);
  EXPECT_EQ(seen[0].c, l);
  EXPECT_EQ(seen[0].line, 0);
  EXPECT_EQ(seen[0].column, 1);
  EXPECT_EQ(seen[0].text, "hello");
  EXPECT_EQ(seen[0].countFromOtherThread, 1);
}

TEST_F(WindowSystemTest, ManyThreadsAtOnce) {
  const uint32_t l = FourCC("hist"), text = FourCC("text");
  constexpr int kThreads = 4, kLines = 250;
  // Starts the same work on four threads, each with its own number, and returns when all have
  // ended. The checks after a run therefore need no locking.
  auto run = [](const std::function<void(int)>& work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    for (auto& thread : threads) thread.join();
  };
  // Each thread's text is one letter repeated, its length fixed by the letter.
  auto textOf = [](int t) { return std::string(size_t(10 + 10 * t), char('a' + t)); };

  run([&](int) {
    for (int i = 0; i < kLines; ++i) ws_.ListAddLine(kW, l);
  });
  // Two threads that added a line at the same moment without a lock could lose one of the 1000.
  ASSERT_EQ(ws_.ListCount(kW, l), kThreads * kLines);

  // Each thread fills its own block of lines in order while all of them
  // change one text field and look at the window: a reader sees whole texts
  // and each block filled from its start, never a gap.
  std::atomic<int> torn{0}, gaps{0};
  run([&](int t) {
    for (int i = 0; i < kLines; ++i) {
      ws_.ListSetCell(kW, l, t * kLines + i, 0, std::to_string(t) + ":" + std::to_string(i));
      ws_.SetText(kW, text, textOf(t));
      char buffer[64] = "";
      ws_.GetText(kW, text, buffer, sizeof buffer);
      std::string seen = buffer;
      // The first letter tells which thread wrote the text and so what the whole must be: "bb..."
      // has to be twenty letters long. Empty counts as torn too, because this thread has set a
      // text before it reads.
      if (seen.empty() || seen != textOf(seen[0] - 'a')) ++torn;
      auto window = ws_.Snapshot(kW);
      // Points into this round's snapshot, which stays as it is while the other threads go on
      // writing.
      const Control* list = nullptr;
      for (auto& c : window->controls)
        if (c.id == l) list = &c;
      for (int block = 0; block < kThreads; ++block) {
        bool empty = false;
        for (int k = 0; k < kLines; ++k) {
          // Block t covers the 250 lines from t * 250, for example 500 to 749 for thread 2.
          const auto& cells = list->lines[size_t(block * kLines + k)];
          bool filled = !cells.empty() && !cells[0].empty();
          // A thread fills its block from the top, so in one consistent view no filled line can
          // follow an empty one. If it does, the snapshot mixed two moments.
          if (filled && empty) ++gaps;
          empty = empty || !filled;
        }
      }
    }
  });
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(gaps, 0);
  auto list = ws_.ControlSnapshot(kW, l);
  ASSERT_EQ(list->lines.size(), size_t(kThreads * kLines));
  for (int line = 0; line < kThreads * kLines; ++line) {
    std::string want = std::to_string(line / kLines) + ":" + std::to_string(line % kLines);
    ASSERT_FALSE(list->lines[size_t(line)].empty()) << line;
    EXPECT_EQ(list->lines[size_t(line)][0], want);
  }
}

// ------------------------------------------------------------ host operations

TEST_F(WindowSystemTest, HostOperationsReachTheHostsWindows) {
  namespace api = flyhost::api;
  // These calls work on the Host's own windows, not on ws_, so the window opened by SetUp does not
  // exist there. The reset removes what earlier tests left.
  flyhost::Host::Get().Reset();
  ASSERT_EQ(api::OpenWindow(kW, file_.c_str(), 3), 1);
  EXPECT_EQ(api::OpenWindow(kW, file_.c_str(), 3), 0);
  // A null path opens nothing and returns 0.
  EXPECT_EQ(api::OpenWindow(FourCC("cvCN"), nullptr, 3), 0);
  EXPECT_EQ(api::IsWindowOpen(kW), 1);

  api::SetText(kW, FourCC("text"), "abc");
  api::SetText(kW, FourCC("text"), nullptr);
  char buffer[16] = "x";
  // The null text replaced "abc" by an empty one; it was not ignored.
  EXPECT_EQ(api::GetText(kW, FourCC("text"), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  api::SetLabelText(kW, FourCC("atcv"), "-100");
  EXPECT_EQ(api::GetLabelText(kW, FourCC("atcv"), buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "-100");

  api::SetTextFieldMode(kW, FourCC("pwd_"), 1);
  // The mode of a text field is kept in its state, the same member that state=1 sets in a window
  // file.
  EXPECT_EQ(flyhost::Host::Get().windows.ControlSnapshot(kW, FourCC("pwd_"))->state, 1);
  api::ControlAfterSetText(kW, FourCC("text"));
  api::RefreshControl(kW, FourCC("text"));
  // Both calls only count a refresh, so the two together give 2.
  EXPECT_EQ(flyhost::Host::Get().windows.ControlSnapshot(kW, FourCC("text"))->refreshes, 2);

  api::SetRadioButton(kW, FourCC("vfrB"), 1);
  api::SetRadioButton(kW, FourCC("ifrB"), 1);
  EXPECT_EQ(api::GetRadioButton(kW, FourCC("vfrB")), 0);
  api::SetCheckbox(kW, FourCC("idnt"), 1);
  EXPECT_EQ(api::GetCheckbox(kW, FourCC("idnt")), 1);

  api::PopupSelect(kW, FourCC("mp__"), FourCC("mp5_"));
  // mp5_ is the second item, so the api reports index 1, as the model does.
  EXPECT_EQ(api::PopupGetSelection(kW, FourCC("mp__"), buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "5 NM");

  const uint32_t l = FourCC("hist");
  api::ListClearColumns(kW, l);
  api::ListAddColumn(kW, l, 200, nullptr);
  // The 12 is not a number of lines: the count below is 1.
  api::ListAddLine(kW, l, 12);
  api::ListSetCell(kW, l, 0, 0, "cell");
  EXPECT_EQ(api::ListGetColumnCount(kW, l), 1);
  EXPECT_EQ(api::ListGetCount(kW, l), 1);
  EXPECT_EQ(api::ListGetCell(kW, l, 0, 0, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "cell");
  flyhost::Host::Get().windows.UserPickLine(kW, l, 0);
  // The pick went straight to the Host's model, and the api reads it from there.
  EXPECT_EQ(api::ListGetSelection(kW, l, 0), 0);

  api::CloseWindow(kW);
  EXPECT_EQ(api::IsWindowOpen(kW), 0);
}

// ------------------------------------------------------------ the plug-in's files

struct Need {
  const char* id;
  ControlKind kind;
};
// The ids a menu or pop-up must hold, complete and in the order of the file.
struct MenuNeed {
  const char* menu;
  std::vector<const char*> items;
};
// What the plug-in needs from one window file. The controls are a minimum, while the items of a
// listed menu must match exactly.
struct WindowNeed {
  // Compared with the name on disk letter by letter, so the case counts, as in "cvAcft.WIN".
  const char* file;
  const char* window;
  std::vector<Need> controls;
  std::vector<MenuNeed> menus;  // also pop-ups with four-character item ids
};

// Short names for the kinds, to keep the table below readable.
const ControlKind L = ControlKind::List, T = ControlKind::Text, B = ControlKind::Button,
                  P = ControlKind::Popup, C = ControlKind::Check, R = ControlKind::Radio,
                  La = ControlKind::Label, V = ControlKind::Value, N = ControlKind::Number,
                  Pi = ControlKind::Picture, M = ControlKind::Menu;

// Built once, at the first call. A window file added to the data folder needs an entry here, or
// EveryWindowFileParses fails.
const std::vector<WindowNeed>& PluginWindows() {
  static const std::vector<WindowNeed> windows = {
      {"cvMain.win",
       "cvMN",
       {{"hist", L},
        {"text", T},
        {"spMg", P},
        {"atco", V},
        {"atcv", La},
        {"aFrq", T},
        {"modT", T},
        {"mp__", P},
        {"idnt", C},
        {"iP2P", C},
        {"lAIr", C},
        {"vAut", R},
        {"cnmn", M},
        {"atc_", M},
        {"mP2P", M},
        {"hlmn", M}},
       {{"mp__", {"mp5_", "mp10", "mp20", "mp40", "mp00", "mpno"}},
        {"cnmn", {"conn", "disc", "exit"}},
        {"atc_", {"atcd", "fpln", "rpln"}},
        {"mP2P", {"hSes", "lSes", "sHos", "cAfT"}},
        {"hlmn", {"abut", "cvhm", "lMap"}}}},
      {"cvConnect.win",
       "cvCN",
       {{"csgn", T},
        {"user", T},
        {"pwd_", T},
        {"fnam", T},
        {"lnam", T},
        {"base", T},
        {"ipMN", P},
        {"okBn", B},
        {"cnBn", B}},
       {}},
      {"cvAcft.WIN", "cvAC", {{"list", L}, {"slBn", B}}, {}},
      {"cvATC.win", "cvTC", {{"atcL", L}, {"full", C}, {"okBn", B}, {"slBn", B}}, {}},
      {"cvFP.win",
       "cvFP",
       {{"idnt", T}, {"frNm", T}, {"lsNm", T}, {"hmBs", T}, {"vfrB", R}, {"ifrB", R}, {"svfB", R},
        {"type", T}, {"acID", T}, {"_tas", T}, {"depP", T}, {"estT", T}, {"actT", T}, {"crzA", T},
        {"dest", T}, {"enrH", T}, {"enrM", T}, {"fueH", T}, {"fueM", T}, {"altA", T}, {"rmrk", T},
        {"fplA", T}, {"okBn", B}, {"acBn", B}, {"cnBn", B}},
       {}},
      {"cvP2PSession.win",
       "cvPS",
       {{"stLb", La},
        {"aSHo", B},
        {"sLis", L},
        {"IpEd", T},
        {"cTSe", B},
        {"plaL", L},
        {"sFrq", V},
        {"prVa", La},
        {"paPr", N},
        {"voTr", C},
        {"okBn", B}},
       {}},
      {"cvPic.win", "cvPC", {{"sPic", Pi}}, {}},
  };
  return windows;
}

class PluginWindowFilesTest : public ::testing::Test {
 protected:
  // The files are opened by bare name, so the working directory has to be the data folder. Without
  // it, each open below would fail.
  void SetUp() override { ASSERT_EQ(chdir(CORVA_SOURCE_DIR "/data"), 0); }
};

TEST_F(PluginWindowFilesTest, EveryWindowFileParses) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string ext = entry.path().extension().string();
    // Lower-casing the extension finds ".WIN" as well. The cast is needed because tolower is
    // undefined for a negative char.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".win") continue;
    ++files;
    Window w;
    std::string error;
    EXPECT_TRUE(ParseWindowFile(entry.path().filename().string(), w, error)) << error;
    bool known = false;
    for (const WindowNeed& need : PluginWindows())
      known = known || entry.path().filename() == need.file;
    EXPECT_TRUE(known) << entry.path() << " is no window of the plug-in";
  }
  // Each file found is in the table, so equal numbers also mean that no file of the table is
  // missing.
  EXPECT_EQ(files, int(PluginWindows().size()));
}

TEST_F(PluginWindowFilesTest, EachWindowHoldsTheControlsThePluginUses) {
  WindowSystem ws;
  for (const WindowNeed& need : PluginWindows()) {
    SCOPED_TRACE(need.file);
    const uint32_t id = Code(need.window);
    // Open also fails if the file holds a window with another id, so this checks the id in the
    // table too.
    ASSERT_EQ(ws.Open(id, need.file, 1), 1) << ws.LastError();  // by bare name, as the plug-in
    // Extra controls in the file are fine. Only a missing one or one of the wrong kind fails.
    for (const Need& c : need.controls) {
      auto control = ws.ControlSnapshot(id, Code(c.id));
      ASSERT_TRUE(control) << c.id;
      EXPECT_EQ(control->kind, c.kind) << c.id;
    }
    for (const MenuNeed& m : need.menus) {
      auto control = ws.ControlSnapshot(id, Code(m.menu));
      ASSERT_TRUE(control) << m.menu;
      ASSERT_EQ(control->items.size(), m.items.size()) << m.menu;
      for (size_t i = 0; i < m.items.size(); ++i)
        EXPECT_EQ(control->items[i].id, Code(m.items[i])) << m.menu << " " << m.items[i];
      // Pop-ups are listed in menus as well, but HasMenuItem is checked just for real menus.
      if (control->kind == ControlKind::Menu) {
        for (const char* item : m.items)
          EXPECT_TRUE(ws.HasMenuItem(id, Code(m.menu), Code(item))) << item;
      }
    }
  }
}

TEST_F(PluginWindowFilesTest, PresetsThePluginReliesOn) {
  WindowSystem ws;
  char buffer[20];

  // The pilot pop-up starts at "------", selected by item 0.
  ASSERT_EQ(ws.Open(FourCC("cvMN"), "cvMain.win", 1), 1);
  ws.PopupSelect(FourCC("cvMN"), FourCC("spMg"), 0);
  EXPECT_EQ(ws.PopupSelection(FourCC("cvMN"), FourCC("spMg"), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "------");
  // Moving the altitude correction writes the label the plug-in reads.
  EXPECT_TRUE(ws.UserSetValue(FourCC("cvMN"), FourCC("atco"), 250));
  ws.GetText(FourCC("cvMN"), FourCC("atcv"), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "250");

  // "ServerIP" is an item index: item n has the id n. Shipped is only this
  // computer; the tests' servers come from their own servers file.
  ASSERT_EQ(ws.Open(FourCC("cvCN"), "cvConnect.win", 1), 1);
  auto servers = ws.ControlSnapshot(FourCC("cvCN"), FourCC("ipMN"));
  ASSERT_EQ(1u, servers->items.size());
  EXPECT_EQ(0u, servers->items[0].id);
  EXPECT_EQ("127.0.0.1", servers->items[0].text);

  // The session list keeps the file's column when no host was found.
  ASSERT_EQ(ws.Open(FourCC("cvPS"), "cvP2PSession.win", 1), 1);
  auto sessions = ws.ControlSnapshot(FourCC("cvPS"), FourCC("sLis"));
  ASSERT_EQ(sessions->columns.size(), 1u);
  EXPECT_EQ(sessions->columns[0].title, "Distant sessions");
  EXPECT_EQ(sessions->columns[0].width, 200);
  EXPECT_TRUE(ws.UserSetValue(FourCC("cvPS"), FourCC("sFrq"), 1000));
  ws.GetText(FourCC("cvPS"), FourCC("prVa"), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "1000");

  // The aircraft window has a check box whose change rebuilds the list.
  ASSERT_EQ(ws.Open(FourCC("cvAC"), "cvAcft.WIN", 1), 1);
  bool hasCheck = false;
  auto aircraft = ws.Snapshot(FourCC("cvAC"));
  ASSERT_TRUE(aircraft);
  for (const Control& c : aircraft->controls) hasCheck = hasCheck || c.kind == ControlKind::Check;
  EXPECT_TRUE(hasCheck);
}

}  // namespace
