// flyhost's windows model: windows built from .win files, their controls and
// menus. Thread-safe: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace flyhost {

enum class ControlKind {
  List,
  Text,
  Label,
  Button,
  Popup,
  Check,
  Radio,
  Picture,
  Value,
  Number,
  Menu
};

// Pop-up and menu items. A pop-up item without an id in the file gets its index.
struct Item {
  uint32_t id = 0;
  std::string text;
};

struct ListColumn {
  int width = 0;
  std::string title;
};

struct Control {
  ControlKind kind = ControlKind::Label;
  uint32_t id = 0;
  std::string text;         // caption, field text, label text, picture file
  int state = 0;            // check box / radio button state, text field mode
  int number = 0;           // number display, value control
  std::vector<Item> items;  // pop-up and menu items
  int selected = -1;        // pop-up: index of the selected item
  std::vector<ListColumn> columns;
  std::vector<std::vector<std::string>> lines;  // list cells, one vector per line
  int listSelection = -1;                       // list: selected line
  int shownLine = -1;                           // list: last line scrolled into view
  int refreshes = 0;                            // times the plug-in asked for a redraw
  uint32_t label = 0;                           // value control: the label that shows its value
};

struct Window {
  uint32_t id = 0;
  std::string title;
  std::string file;
  int owner = 0;
  bool minimized = false;
  std::vector<Control> controls;
};

// Reads a window file (format in data/README.md). On failure returns false
// and says why in error, naming the file and line.
bool ParseWindowFile(const std::string& path, Window& out, std::string& error);
// Every window of a regular ".win" file (any case) in the current folder, the
// root, that parses, with its file name; a file that does not parse is left out.
std::vector<Window> RootWindowFiles();

class WindowSystem {
 public:
  // Called after a list cell was set: window, control, line, column, text.
  // Runs outside the model's lock.
  using CellObserver = std::function<void(uint32_t, uint32_t, int, int, const std::string&)>;
  void SetCellObserver(CellObserver observer);

  // --- the host operations (see hostapi/HostTable.h); unknown windows or
  // controls are ignored and read as 0 / empty.
  int32_t Open(uint32_t window, const std::string& file, int32_t owner);  // 1 opened, 0 failed
  std::string LastError() const;  // why the last Open failed, empty after a success
  void Close(uint32_t window);
  bool IsOpen(uint32_t window) const;
  void Raise(uint32_t window);
  void Minimize(uint32_t window);

  int32_t GetCheck(uint32_t w, uint32_t c) const;
  void SetCheck(uint32_t w, uint32_t c, int32_t state);
  int32_t GetRadio(uint32_t w, uint32_t c) const;
  void SetRadio(uint32_t w, uint32_t c, int32_t state);  // on: the others of the window go off
  int32_t GetText(uint32_t w, uint32_t c, char* buffer, int32_t capacity) const;  // cut to fit
  void SetText(uint32_t w, uint32_t c, const std::string& text);
  void SetTextMode(uint32_t w, uint32_t c, int32_t mode);  // 1: a password field
  void SetNumber(uint32_t w, uint32_t c, int32_t number);
  void Refresh(uint32_t w, uint32_t c);

  void PopupClear(uint32_t w, uint32_t c);
  void PopupAdd(uint32_t w, uint32_t c, uint32_t item, const std::string& text);
  void PopupSelect(uint32_t w, uint32_t c, uint32_t item);  // by item id
  // Copies the selected item's text (cut to fit), returns its index or -1.
  int32_t PopupSelection(uint32_t w, uint32_t c, char* buffer, int32_t capacity) const;

  int32_t ListCount(uint32_t w, uint32_t c) const;
  int32_t ListColumnCount(uint32_t w, uint32_t c) const;
  void ListAddColumn(uint32_t w, uint32_t c, int32_t width, const std::string& title);
  void ListClearColumns(uint32_t w, uint32_t c);
  void ListAddLine(uint32_t w, uint32_t c);
  void ListDeleteLine(uint32_t w, uint32_t c, int32_t line);
  void ListClear(uint32_t w, uint32_t c);
  int32_t ListSelection(uint32_t w, uint32_t c) const;
  void ListSetCell(uint32_t w, uint32_t c, int32_t line, int32_t column, const std::string& text);
  int32_t ListGetCell(uint32_t w, uint32_t c, int32_t line, int32_t column, char* buffer,
                      int32_t capacity) const;
  void ListShowLine(uint32_t w, uint32_t c, int32_t line);

  // --- what the front end needs
  std::optional<Window> Snapshot(uint32_t window) const;  // a copy, when open
  std::optional<Control> ControlSnapshot(uint32_t w, uint32_t c) const;
  std::vector<uint32_t> OpenWindows() const;  // bottom to top
  uint32_t TopWindow() const;                 // 0 when none is open
  int OpenCount(uint32_t window) const;       // times opened since start
  bool HasMenuItem(uint32_t w, uint32_t menu, uint32_t item) const;
  // User actions; each returns false when the window or control is missing
  // or of another kind. They change the model only; the caller sends the event.
  bool UserType(uint32_t w, uint32_t c, const std::string& text);
  bool UserCheck(uint32_t w, uint32_t c, bool on);  // check box, or radio button (on: others off)
  bool UserRadio(uint32_t w, uint32_t c);
  bool UserPickPopup(uint32_t w, uint32_t c, int index, uint32_t* itemId);
  bool UserPickLine(uint32_t w, uint32_t c, int line);
  bool UserSetValue(uint32_t w, uint32_t c, int value);  // value control: its number and text,
                                                         // and the text of its label
  void Reset();                                          // close everything, forget the counts

 private:
  Window* FindOpen(uint32_t window);
  const Window* FindOpen(uint32_t window) const;
  Control* FindControl(uint32_t w, uint32_t c);
  const Control* FindControl(uint32_t w, uint32_t c) const;

  mutable std::recursive_mutex mutex_;
  std::vector<Window> open_;  // bottom to top
  std::vector<std::pair<uint32_t, int>> openCounts_;
  CellObserver observer_;
  std::string lastError_;
};

}  // namespace flyhost
