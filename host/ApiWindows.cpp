// Host operations on windows, controls and lists: the plug-in's calls,
// forwarded to the windows model. A null text reads as "".
#include "host/Host.h"
#include "host/HostApi.h"

namespace flyhost {
namespace api {
namespace {
// Asks the host for the model at each call, so no reference to it is stored here.
WindowSystem& Windows() { return Host::Get().windows; }
// Each caller gets its own std::string, so the plug-in's pointer is read just once, during the
// call.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }
}  // namespace

// ------------------------------------------------------------ windows

int32_t OpenWindow(uint32_t window, const char* file, int32_t owner) {
  // A null file name ends here: the model is not asked, and no notice is added.
  if (!file) return 0;
  // The result is kept because two things depend on it: whether LastError is read at all, and what
  // the plug-in gets back. After a success the error is not looked at, so an older one cannot turn
  // up as a notice.
  int32_t opened = Windows().Open(window, file, owner);
  // Without its window file the plug-in has no window to say so in.
  std::string why = opened ? std::string() : Windows().LastError();
  // A failure that left no error text adds no notice; the plug-in then learns of it from the 0
  // alone.
  if (!why.empty()) Host::Get().output.Add(OutputEvent::Kind::Notice, why);
  return opened;
}
void CloseWindow(uint32_t window) { Windows().Close(window); }
// Reduces the model's answer to exactly 1 or 0 for the plug-in.
int32_t IsWindowOpen(uint32_t window) { return Windows().IsOpen(window) ? 1 : 0; }
void RaiseWindow(uint32_t window) { Windows().Raise(window); }
void MinimizeWindow(uint32_t window) { Windows().Minimize(window); }

// ------------------------------------------------------------ controls

int32_t GetCheckbox(uint32_t w, uint32_t c) { return Windows().GetCheck(w, c); }
void SetCheckbox(uint32_t w, uint32_t c, int32_t state) { Windows().SetCheck(w, c, state); }
int32_t GetRadioButton(uint32_t w, uint32_t c) { return Windows().GetRadio(w, c); }
void SetRadioButton(uint32_t w, uint32_t c, int32_t state) { Windows().SetRadio(w, c, state); }

// Buffer and capacity go through untouched, so the model does the copying and its return value is
// handed on as it is.
int32_t GetText(uint32_t w, uint32_t c, char* buffer, int32_t capacity) {
  return Windows().GetText(w, c, buffer, capacity);
}
void SetText(uint32_t w, uint32_t c, const char* text) { Windows().SetText(w, c, Text(text)); }
// Labels and text fields use the same text of a control in the model, so this and GetText give the
// same answer for the same window and control.
int32_t GetLabelText(uint32_t w, uint32_t c, char* buffer, int32_t capacity) {
  return Windows().GetText(w, c, buffer, capacity);
}
void SetLabelText(uint32_t w, uint32_t c, const char* text) { Windows().SetText(w, c, Text(text)); }
// Button, label, field and picture all end in the model's SetText; a change there reaches all
// four.
void SetButtonText(uint32_t w, uint32_t c, const char* text) {
  Windows().SetText(w, c, Text(text));
}
// A picture's text is the file it shows.
void SetPicture(uint32_t w, uint32_t c, const char* file) { Windows().SetText(w, c, Text(file)); }
void SetTextFieldMode(uint32_t w, uint32_t c, int32_t mode) { Windows().SetTextMode(w, c, mode); }
void SetControlNumber(uint32_t w, uint32_t c, int32_t number) { Windows().SetNumber(w, c, number); }
// The field shows its new text at once; nothing else to do here.
void ControlAfterSetText(uint32_t w, uint32_t c) { Windows().Refresh(w, c); }
// Does the same as ControlAfterSetText; both names reach the model's Refresh.
void RefreshControl(uint32_t w, uint32_t c) { Windows().Refresh(w, c); }

void PopupClear(uint32_t w, uint32_t c) { Windows().PopupClear(w, c); }
// The item number goes on as given, here and in PopupSelect; this layer does not turn it into a
// position.
void PopupAddItem(uint32_t w, uint32_t c, uint32_t item, const char* text) {
  Windows().PopupAdd(w, c, item, Text(text));
}
void PopupSelect(uint32_t w, uint32_t c, uint32_t item) { Windows().PopupSelect(w, c, item); }
// The selection comes back as characters in the buffer, although PopupSelect takes a number.
int32_t PopupGetSelection(uint32_t w, uint32_t c, char* buffer, int32_t capacity) {
  return Windows().PopupSelection(w, c, buffer, capacity);
}

// ------------------------------------------------------------ lists

int32_t ListGetCount(uint32_t w, uint32_t c) { return Windows().ListCount(w, c); }
int32_t ListGetColumnCount(uint32_t w, uint32_t c) { return Windows().ListColumnCount(w, c); }
void ListAddColumn(uint32_t w, uint32_t c, int32_t width, const char* title) {
  Windows().ListAddColumn(w, c, width, Text(title));
}
void ListClearColumns(uint32_t w, uint32_t c) { Windows().ListClearColumns(w, c); }
// Lines have one height in this host.
void ListAddLine(uint32_t w, uint32_t c, int32_t height) { Windows().ListAddLine(w, c); }
// Line numbers pass without adjustment, here and in the cell calls, so the plug-in and the model
// must count from the same base.
void ListDeleteLine(uint32_t w, uint32_t c, int32_t line) { Windows().ListDeleteLine(w, c, line); }
void ListClear(uint32_t w, uint32_t c) { Windows().ListClear(w, c); }
// One selection per list, whatever the column asked for.
int32_t ListGetSelection(uint32_t w, uint32_t c, int32_t column) {
  return Windows().ListSelection(w, c);
}
// A null text writes an empty string into the cell.
void ListSetCell(uint32_t w, uint32_t c, int32_t line, int32_t column, const char* text) {
  Windows().ListSetCell(w, c, line, column, Text(text));
}
int32_t ListGetCell(uint32_t w, uint32_t c, int32_t line, int32_t column, char* buffer,
                    int32_t capacity) {
  return Windows().ListGetCell(w, c, line, column, buffer, capacity);
}
void ListShowLine(uint32_t w, uint32_t c, int32_t line) { Windows().ListShowLine(w, c, line); }

}  // namespace api
}  // namespace flyhost
