/*
 * Keeps the model of open windows and their controls, which host calls and user actions change and
 * the front end reads as copies. Open parses a file into a Window and puts it at the end of open_,
 * whose order is the stacking order; the other operations find their window or control by id and
 * change it in place. Everything shares one recursive mutex, so a method may call another while
 * holding it. The cell observer is called by ListSetCell, after the lock is released.
 */
#include "host/Windows.h"

#include <algorithm>
#include <cstring>

#include "hostapi/HostTable.h"

namespace flyhost {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Copies text into the plug-in's buffer, cut to capacity - 1 and
// NUL-terminated; returns the characters copied.
int32_t CopyOut(const std::string& text, char* buffer, int32_t capacity) {
  // Capacity 0 must stop here: capacity - 1 would become a huge size_t below. The buffer is then
  // left untouched.
  if (!buffer || capacity <= 0) return 0;
  // With capacity 5 and a text of 8 characters, n is 4 and buffer[4] takes the NUL.
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int32_t>(n);
}

// A text field keeps its mode in the same state member, so callers test the kind before using
// state as on or off.
bool IsButtonWithState(const Control& c) {
  return c.kind == ControlKind::Check || c.kind == ControlKind::Radio;
}

// -1, the mark for no line, counts as out of range, so a caller that accepts it must test for it
// first.
bool LineInRange(const Control& c, int32_t line) {
  return line >= 0 && static_cast<size_t>(line) < c.lines.size();
}

// All radio buttons of a window form one group. The loop clears the chosen one too, so its state
// has to be set afterwards.
void RadioOn(Window& w, Control& on) {
  for (Control& c : w.controls)
    if (c.kind == ControlKind::Radio) c.state = 0;
  on.state = 1;
}

}  // namespace

// ------------------------------------------------------------ lookup

Window* WindowSystem::FindOpen(uint32_t window) {
  // The caller holds the lock. Windows are stored by value, so the pointer is good only until
  // open_ grows, shrinks or is reordered.
  for (Window& w : open_)
    if (w.id == window) return &w;
  return nullptr;
}

const Window* WindowSystem::FindOpen(uint32_t window) const {
  for (const Window& w : open_)
    if (w.id == window) return &w;
  return nullptr;
}

// Null stands for a missing window as well as a missing control, so callers need one test. A
// result that is not null also proves the window open, which SetCheck and UserRadio rely on.
// Should two controls share an id, the first is taken.
Control* WindowSystem::FindControl(uint32_t w, uint32_t c) {
  Window* window = FindOpen(w);
  if (!window) return nullptr;
  for (Control& control : window->controls)
    if (control.id == c) return &control;
  return nullptr;
}

const Control* WindowSystem::FindControl(uint32_t w, uint32_t c) const {
  const Window* window = FindOpen(w);
  if (!window) return nullptr;
  for (const Control& control : window->controls)
    if (control.id == c) return &control;
  return nullptr;
}

// ListSetCell copies the observer under this same lock, so a cell call already under way may still
// reach the old one after this returns.
void WindowSystem::SetCellObserver(CellObserver observer) {
  Lock lock(mutex_);
  observer_ = std::move(observer);
}

// ------------------------------------------------------------ windows

int32_t WindowSystem::Open(uint32_t window, const std::string& file, int32_t owner) {
  {
    Lock lock(mutex_);
    // Cleared before the check, so a 0 for a window already open comes with an empty LastError,
    // while a bad file leaves its reason.
    lastError_.clear();
    if (FindOpen(window)) return 0;  // not a failure of the file
  }
  // Read the file without holding the lock: other threads keep working.
  Window parsed;
  std::string error;
  bool ok = ParseWindowFile(file, parsed, error);
  // Later lookups go by the id stored in the Window; a file defining another id would open a
  // window the caller could not find.
  if (ok && parsed.id != window) {
    char want[5], got[5];
    FourCCText(window, want);
    FourCCText(parsed.id, got);
    error = file + ": the file defines window '" + got + "', not '" + want + "'";
    ok = false;
  }
  Lock lock(mutex_);
  // The error waits in a local until the lock is held again, because LastError may be called from
  // another thread.
  if (!ok) {
    lastError_ = error;
    return 0;
  }
  if (FindOpen(window)) return 0;  // opened meanwhile by another thread
  // Owner and minimized belong to this opening, so whatever parsing left in them is overwritten.
  parsed.owner = owner;
  parsed.minimized = false;
  open_.push_back(std::move(parsed));
  lastError_.clear();
  // Counts live apart from open_ to outlast Close: open, close and open again gives 2. Failed and
  // repeated calls return before this point.
  for (auto& count : openCounts_) {
    if (count.first == window) {
      ++count.second;
      return 1;
    }
  }
  openCounts_.emplace_back(window, 1);
  return 1;
}

std::string WindowSystem::LastError() const {
  Lock lock(mutex_);
  return lastError_;
}

// The remaining windows keep their order. The state of the controls goes with the window, so the
// next Open starts from the file.
void WindowSystem::Close(uint32_t window) {
  Lock lock(mutex_);
  open_.erase(std::remove_if(open_.begin(), open_.end(),
                             [window](const Window& w) { return w.id == window; }),
              open_.end());
}

bool WindowSystem::IsOpen(uint32_t window) const {
  Lock lock(mutex_);
  return FindOpen(window) != nullptr;
}

void WindowSystem::Raise(uint32_t window) {
  Lock lock(mutex_);
  auto it = std::find_if(open_.begin(), open_.end(),
                         [window](const Window& w) { return w.id == window; });
  if (it == open_.end()) return;
  // Moved out before the erase, which destroys the element and closes the gap: raising A in A, B,
  // C gives B, C, A.
  Window raised = std::move(*it);
  open_.erase(it);
  // Raise is the way back from Minimize; nothing else here clears the flag of an open window.
  raised.minimized = false;
  open_.push_back(std::move(raised));
}

// The window keeps its place in open_, so OpenWindows still lists it and TopWindow may still
// return it.
void WindowSystem::Minimize(uint32_t window) {
  Lock lock(mutex_);
  if (Window* w = FindOpen(window)) w->minimized = true;
}

// ------------------------------------------------------------ controls

int32_t WindowSystem::GetCheck(uint32_t w, uint32_t c) const {
  Lock lock(mutex_);
  const Control* control = FindControl(w, c);
  return control && IsButtonWithState(*control) ? control->state : 0;
}

void WindowSystem::SetCheck(uint32_t w, uint32_t c, int32_t state) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || !IsButtonWithState(*control)) return;
  // Only switching a radio button on touches the others; switching it off can leave the window
  // with none on. A check box stores the value as given, a radio button switched on stores 1.
  if (control->kind == ControlKind::Radio && state != 0)
    RadioOn(*FindOpen(w), *control);
  else
    control->state = state;
}

// Both kinds share state and the same kind test, so the radio pair simply forwards.
int32_t WindowSystem::GetRadio(uint32_t w, uint32_t c) const { return GetCheck(w, c); }

void WindowSystem::SetRadio(uint32_t w, uint32_t c, int32_t state) { SetCheck(w, c, state); }

int32_t WindowSystem::GetText(uint32_t w, uint32_t c, char* buffer, int32_t capacity) const {
  Lock lock(mutex_);
  const Control* control = FindControl(w, c);
  // A missing control is copied as an empty text, so the plug-in's buffer is still terminated
  // instead of keeping old contents.
  return CopyOut(control ? control->text : std::string(), buffer, capacity);
}

void WindowSystem::SetText(uint32_t w, uint32_t c, const std::string& text) {
  Lock lock(mutex_);
  if (Control* control = FindControl(w, c)) control->text = text;
}

void WindowSystem::SetTextMode(uint32_t w, uint32_t c, int32_t mode) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  // The kind test matters because on a check box or radio button this write would change whether
  // it is on.
  if (control && control->kind == ControlKind::Text) control->state = mode;
}

// Changes the number alone; UserSetValue also updates the text and the attached label.
void WindowSystem::SetNumber(uint32_t w, uint32_t c, int32_t number) {
  Lock lock(mutex_);
  if (Control* control = FindControl(w, c)) control->number = number;
}

void WindowSystem::Refresh(uint32_t w, uint32_t c) {
  Lock lock(mutex_);
  if (Control* control = FindControl(w, c)) ++control->refreshes;
}

// ------------------------------------------------------------ pop-ups

void WindowSystem::PopupClear(uint32_t w, uint32_t c) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Popup) return;
  control->items.clear();
  // Reset together with the items, or it would index an entry that is gone. -1 also lets the next
  // PopupAdd select its item.
  control->selected = -1;
}

void WindowSystem::PopupAdd(uint32_t w, uint32_t c, uint32_t item, const std::string& text) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Popup) return;
  control->items.push_back(Item{item, text});
  if (control->selected < 0) control->selected = 0;  // a pop-up shows its first item
}

// Turns an item id into an index: with ids 5, 7, 9, asking for 7 stores 1. An unknown id keeps the
// old selection, and of equal ids the first wins.
void WindowSystem::PopupSelect(uint32_t w, uint32_t c, uint32_t item) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Popup) return;
  for (size_t i = 0; i < control->items.size(); ++i) {
    if (control->items[i].id == item) {
      control->selected = static_cast<int>(i);
      return;
    }
  }
}

int32_t WindowSystem::PopupSelection(uint32_t w, uint32_t c, char* buffer, int32_t capacity) const {
  Lock lock(mutex_);
  const Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Popup || control->selected < 0 ||
      static_cast<size_t>(control->selected) >= control->items.size()) {
    // The buffer is emptied as well, so no old text stands beside the -1.
    CopyOut(std::string(), buffer, capacity);
    return -1;
  }
  CopyOut(control->items[control->selected].text, buffer, capacity);
  return control->selected;
}

// ------------------------------------------------------------ lists

namespace {
// Turns a control of another kind into null, so list methods can wrap FindControl and test once.
Control* AsList(Control* c) { return c && c->kind == ControlKind::List ? c : nullptr; }
const Control* AsList(const Control* c) { return c && c->kind == ControlKind::List ? c : nullptr; }
}  // namespace

int32_t WindowSystem::ListCount(uint32_t w, uint32_t c) const {
  Lock lock(mutex_);
  const Control* list = AsList(FindControl(w, c));
  return list ? static_cast<int32_t>(list->lines.size()) : 0;
}

int32_t WindowSystem::ListColumnCount(uint32_t w, uint32_t c) const {
  Lock lock(mutex_);
  const Control* list = AsList(FindControl(w, c));
  return list ? static_cast<int32_t>(list->columns.size()) : 0;
}

void WindowSystem::ListAddColumn(uint32_t w, uint32_t c, int32_t width, const std::string& title) {
  Lock lock(mutex_);
  if (Control* list = AsList(FindControl(w, c))) list->columns.push_back(ListColumn{width, title});
}

// The lines keep their cells: ListGetCell still reads them, but ListSetCell refuses writes until
// columns are added again.
void WindowSystem::ListClearColumns(uint32_t w, uint32_t c) {
  Lock lock(mutex_);
  if (Control* list = AsList(FindControl(w, c))) list->columns.clear();
}

// A new line has no cells yet; ListSetCell creates them when it writes.
void WindowSystem::ListAddLine(uint32_t w, uint32_t c) {
  Lock lock(mutex_);
  if (Control* list = AsList(FindControl(w, c))) list->lines.emplace_back();
}

void WindowSystem::ListDeleteLine(uint32_t w, uint32_t c, int32_t line) {
  Lock lock(mutex_);
  Control* list = AsList(FindControl(w, c));
  if (!list || !LineInRange(*list, line)) return;
  list->lines.erase(list->lines.begin() + line);
  // The selection and the shown line stay on the same line, or go.
  for (int* mark : {&list->listSelection, &list->shownLine}) {
    if (*mark == line)
      *mark = -1;
    else if (*mark > line)
      --*mark;
  }
}

void WindowSystem::ListClear(uint32_t w, uint32_t c) {
  Lock lock(mutex_);
  Control* list = AsList(FindControl(w, c));
  if (!list) return;
  // The columns stay; both marks must go, as no line is left for them.
  list->lines.clear();
  list->listSelection = -1;
  list->shownLine = -1;
}

int32_t WindowSystem::ListSelection(uint32_t w, uint32_t c) const {
  Lock lock(mutex_);
  const Control* list = AsList(FindControl(w, c));
  return list ? list->listSelection : -1;
}

void WindowSystem::ListSetCell(uint32_t w, uint32_t c, int32_t line, int32_t column,
                               const std::string& text) {
  // Copied under the lock and called after it, so a slow observer does not hold up other threads.
  // A refused cell returns from the whole method, and the observer is not told.
  CellObserver observer;
  {
    Lock lock(mutex_);
    Control* list = AsList(FindControl(w, c));
    if (!list || !LineInRange(*list, line) || column < 0 ||
        static_cast<size_t>(column) >= list->columns.size())
      return;
    std::vector<std::string>& cells = list->lines[line];
    // A line grows only as far as needed: writing column 2 of an empty line makes three cells, the
    // first two empty.
    if (cells.size() <= static_cast<size_t>(column)) cells.resize(column + 1);
    cells[column] = text;
    observer = observer_;
  }
  if (observer) observer(w, c, line, column, text);
}

int32_t WindowSystem::ListGetCell(uint32_t w, uint32_t c, int32_t line, int32_t column,
                                  char* buffer, int32_t capacity) const {
  Lock lock(mutex_);
  const Control* list = AsList(FindControl(w, c));
  // The bound is the line's own length, not the column count, since lines may be shorter; a cell
  // not yet created reads as empty.
  if (!list || !LineInRange(*list, line) || column < 0 ||
      static_cast<size_t>(column) >= list->lines[line].size())
    return CopyOut(std::string(), buffer, capacity);
  return CopyOut(list->lines[line][column], buffer, capacity);
}

void WindowSystem::ListShowLine(uint32_t w, uint32_t c, int32_t line) {
  Lock lock(mutex_);
  Control* list = AsList(FindControl(w, c));
  // An invalid line keeps the previous mark, and the selection is not moved.
  if (list && LineInRange(*list, line)) list->shownLine = line;
}

// ------------------------------------------------------------ front end

std::optional<Window> WindowSystem::Snapshot(uint32_t window) const {
  Lock lock(mutex_);
  const Window* w = FindOpen(window);
  if (!w) return std::nullopt;
  // Copied while the lock is held, so the caller can read it without locking; later changes do not
  // show in it.
  return *w;
}

std::optional<Control> WindowSystem::ControlSnapshot(uint32_t w, uint32_t c) const {
  Lock lock(mutex_);
  const Control* control = FindControl(w, c);
  if (!control) return std::nullopt;
  return *control;
}

std::vector<uint32_t> WindowSystem::OpenWindows() const {
  Lock lock(mutex_);
  std::vector<uint32_t> ids;
  for (const Window& w : open_) ids.push_back(w.id);
  return ids;
}

uint32_t WindowSystem::TopWindow() const {
  Lock lock(mutex_);
  return open_.empty() ? 0 : open_.back().id;
}

int WindowSystem::OpenCount(uint32_t window) const {
  Lock lock(mutex_);
  for (const auto& count : openCounts_)
    if (count.first == window) return count.second;
  return 0;
}

bool WindowSystem::HasMenuItem(uint32_t w, uint32_t menu, uint32_t item) const {
  Lock lock(mutex_);
  // Menus are stored among the window's controls, so the menu id is looked up like any control id.
  const Control* control = FindControl(w, menu);
  if (!control || control->kind != ControlKind::Menu) return false;
  for (const Item& i : control->items)
    if (i.id == item) return true;
  return false;
}

bool WindowSystem::UserType(uint32_t w, uint32_t c, const std::string& text) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Text) return false;
  control->text = text;
  return true;
}

bool WindowSystem::UserCheck(uint32_t w, uint32_t c, bool on) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || !IsButtonWithState(*control)) return false;
  // SetCheck takes the lock again, which the recursive mutex allows. The outer lock keeps the
  // control from vanishing between the test and the change.
  SetCheck(w, c, on ? 1 : 0);
  return true;
}

bool WindowSystem::UserRadio(uint32_t w, uint32_t c) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Radio) return false;
  RadioOn(*FindOpen(w), *control);
  return true;
}

// Takes a position, unlike PopupSelect, and hands back the item's id if itemId is not null. On
// failure itemId is not written.
bool WindowSystem::UserPickPopup(uint32_t w, uint32_t c, int index, uint32_t* itemId) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Popup || index < 0 ||
      static_cast<size_t>(index) >= control->items.size())
    return false;
  control->selected = index;
  if (itemId) *itemId = control->items[index].id;
  return true;
}

bool WindowSystem::UserPickLine(uint32_t w, uint32_t c, int line) {
  Lock lock(mutex_);
  Control* list = AsList(FindControl(w, c));
  // -1 is accepted and clears the selection.
  if (!list || (line != -1 && !LineInRange(*list, line))) return false;
  list->listSelection = line;
  return true;
}

bool WindowSystem::UserSetValue(uint32_t w, uint32_t c, int value) {
  Lock lock(mutex_);
  Control* control = FindControl(w, c);
  if (!control || control->kind != ControlKind::Value) return false;
  control->number = value;
  control->text = std::to_string(value);
  // Label id 0 means no label, and an id that matches no control is skipped. A value of 250 puts
  // "250" in both texts.
  if (control->label != 0) {
    if (Control* label = FindControl(w, control->label)) label->text = control->text;
  }
  return true;
}

// The observer stays registered.
void WindowSystem::Reset() {
  Lock lock(mutex_);
  open_.clear();
  openCounts_.clear();
  lastError_.clear();
}

}  // namespace flyhost
