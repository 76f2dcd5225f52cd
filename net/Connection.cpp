#include "net/Connection.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "hostapi/HostCodes.h"
#include "net/Identity.h"
#include "net/Resolver.h"
#include "net/Send.h"
#include "net/ServerList.h"
#include "net/Socket.h"
#include "platform/FolderFile.h"
#include "platform/Sockets.h"
#include "plugin/History.h"
#include "plugin/HostApi.h"
#include "plugin/Settings.h"
#include "plugin/Windows.h"
#include "wire/Session.h"

namespace {

constexpr ost::tpport_t kServerPort = 6809;
constexpr timeout_t kConnectWait = 3000;

// Raised in Finish alone, so failed attempts do not count. OfThisConnection compares against it to
// reset state kept for one connection.
uint32_t s_connectionNumber = 0;

// The connect in progress: first the name look-up, then the socket's
// non-blocking connect. Each frame asks both without waiting; the look-up and
// the connect share the connect's wait.
struct ConnectAttempt {
  std::string server;
  std::chrono::steady_clock::time_point start;
  ost::tpport_t port = kServerPort;
  // Also marks the stage: set while the name is being looked up, null once the socket is
  // connecting.
  std::shared_ptr<CServerLookUp> lookUp;
  // Owned by the attempt until Finish takes it out and nulls it; otherwise the destructor closes
  // the unfinished connect.
  CCVSocket* socket = nullptr;
  ~ConnectAttempt() { delete socket; }
};
std::unique_ptr<ConnectAttempt> s_attempt;

const char* const kConnectFailed =
    "FAILED TO CONNECT TO SERVER - check your Internet connection and if server IP is active";

// "host" or "host:port"; false when the port is not a number from 1 to 65535.
bool SplitServer(const std::string& server, std::string& host, ost::tpport_t& port) {
  // The last colon splits the text. Without one, substr(0, npos) returns the whole text as host
  // and the default port stays.
  size_t colon = server.rfind(':');
  host = server.substr(0, colon);
  port = kServerPort;
  if (colon == std::string::npos) return !host.empty();
  std::string digits = server.substr(colon + 1);
  // Digits alone are let through, because strtol would also accept a sign or leading blanks. Five
  // digits at most keep the value well inside a long; "70000" passes here and is refused by the
  // range test below.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  long value = std::strtol(digits.c_str(), nullptr, 10);
  if (value < 1 || value > 65535) return false;
  port = ost::tpport_t(value);
  return !host.empty();
}

// An item longer than the server field is kept here to be refused, never
// cut: "203.113.214.150:6809" cut to its 19 characters dials port 680.
std::string s_refusedServer;

// Copies the chosen server item into the identity; the selected index.
int32_t ReadServerItem() {
  // Larger than the server field, so that an item too long for the field can be recognised before
  // anything is copied.
  char item[256] = "";
  int32_t index =
      HostPopupGetSelection(kConnectWindow, connectwin::kServerPopup, item, sizeof item);
  if (std::strlen(item) < sizeof g_identity.server) {
    CopyField(g_identity.server, item);
    s_refusedServer.clear();
  } else {
    // The empty field and the kept text go together: Connect looks at s_refusedServer first and
    // then does not dial.
    g_identity.server[0] = 0;
    s_refusedServer = item;
  }
  return index;
}

// The window file's servers have their index as id; the pilot's own servers
// (net/ServerList.h) follow them, numbered on, so that "ServerIP" still names
// one item. The file's items are counted by selecting each in turn.
void AddOwnServers() {
  constexpr uint32_t kMostWindowServers = 1024;
  uint32_t count = 0;
  char item[256];
  while (count < kMostWindowServers) {
    HostPopupSelect(kConnectWindow, connectwin::kServerPopup, count);
    if (HostPopupGetSelection(kConnectWindow, connectwin::kServerPopup, item, sizeof item) !=
        int32_t(count))
      break;
    ++count;
  }
  const ServerListFile own = ReadServerList(sizeof g_identity.server - 1);
  for (const std::string& problem : own.problems) ShowMessage(problem.c_str());
  for (const std::string& server : own.servers)
    HostPopupAddItem(kConnectWindow, connectwin::kServerPopup, count++, server.c_str());
}

void ReadField(uint32_t control, char* field, int size) {
  HostGetText(kConnectWindow, control, field, size);
}

// A link in place of the folder or the file must not make this remove what
// it points to.
void DeleteWeatherFile() {
  std::string cwd = platform::CurrentFolder();
  if (cwd.empty()) return;
  platform::RemoveFromFolder(cwd + "/METAR", "CVMetarTemp.txt");
}

void QueueLogin() {
  std::string name =
      std::string(g_identity.firstName) + " " + g_identity.lastName + " " + g_identity.homeBase;
  const wire::Login line{g_identity.callsign, g_identity.user, g_identity.password, name};
  CPacket* login = new CPacket(PrefixOf(line));
  Write(line, *login);
  g_pSocket->SendPacket(login);
}

}  // namespace

bool ConnectionExists() { return g_pSocket != nullptr || ConnectionPending(); }

// After a loss the socket object remains until Disconnect, so this turns false while
// ConnectionExists stays true.
bool IsConnected() { return g_pSocket && g_pSocket->isConnected() && !g_pSocket->Lost(); }

bool ConnectionLost() { return g_pSocket && g_pSocket->Lost(); }

uint32_t ConnectionNumber() { return s_connectionNumber; }

// Can be called in any state, as each part is tested first. The sender goes before the socket
// because it was built on that socket, and the nulled pointers are what lets StartConnection run
// again.
void Disconnect() {
  s_attempt.reset();
  if (g_pSender) {
    delete g_pSender;
    g_pSender = nullptr;
  }
  if (g_pSocket) {
    delete g_pSocket;
    g_pSocket = nullptr;
  }
}

void FillConnectWindow() {
  int32_t serverIndex = 0;
  ReadSettingInt(kKeyServerIP, serverIndex);
  char callsign[15] = "NEWBIE", user[15] = "", password[15] = "", first[30] = "", last[128] = "",
       home[10] = "";
  ReadSettingText(kKeyCallsign, callsign, sizeof callsign);
  ReadSettingText(kKeyUsername, user, sizeof user);
  ReadPasswordSetting(password, sizeof password);
  ReadSettingText(kKeyFirstname, first, sizeof first);
  ReadSettingText(kKeyLastname, last, sizeof last);
  ReadSettingText(kKeyHomebase, home, sizeof home);
  int32_t autoPopup = 0;
  ReadSettingInt(kKeyAutoPopup, autoPopup);

  CopyField(g_identity.callsign, callsign);
  CopyField(g_identity.user, user);
  CopyField(g_identity.password, password);
  CopyField(g_identity.firstName, first);
  CopyField(g_identity.lastName, last);
  CopyField(g_identity.homeBase, home);
  g_identity.autoPopup = autoPopup == 1;

  AddOwnServers();
  HostPopupSelect(kConnectWindow, connectwin::kServerPopup, uint32_t(serverIndex));
  ReadServerItem();

  HostSetText(kConnectWindow, connectwin::kCallsign, g_identity.callsign);
  HostSetText(kConnectWindow, connectwin::kUser, g_identity.user);
  HostSetText(kConnectWindow, connectwin::kPassword, g_identity.password);
  HostSetText(kConnectWindow, connectwin::kFirstName, g_identity.firstName);
  HostSetText(kConnectWindow, connectwin::kLastName, g_identity.lastName);
  HostSetText(kConnectWindow, connectwin::kHomeBase, g_identity.homeBase);
  HostSetTextFieldMode(kConnectWindow, connectwin::kPassword, 1);
}

// A selection updates the server at once; an action on any control other than kConnect closes the
// window without connecting.
int32_t OnConnectWindowEvent(uint32_t control, uint32_t event) {
  if (event == kEventSelect) {
    ReadServerItem();
  } else if (event == kEventAction) {
    if (control == connectwin::kConnect)
      Connect();
    else
      HostCloseWindow(kConnectWindow);
  }
  return 0;
}

namespace {

// Also called before an attempt exists, when resetting the null pointer does nothing. The false
// lets StartConnection return it directly.
bool Fail() {
  s_attempt.reset();
  ShowMessage(kConnectFailed);
  return false;
}

// The socket connected: it becomes the connection, the threads start and
// the login is queued.
bool Finish() {
  try {
    // The socket must leave the attempt before the reset, or the attempt's destructor would delete
    // it under g_pSocket. The server name is copied out for the same reason, as the message below
    // still needs it.
    g_pSocket = s_attempt->socket;
    s_attempt->socket = nullptr;
    const std::string server = s_attempt->server;
    s_attempt.reset();
    g_pSender = new SocketSender(g_pSocket);
    // Counted before the reader starts, so lines of this connection are not handled under the old
    // number.
    ++s_connectionNumber;
    StartLocalNameLookUp(g_pSocket->LocalAddress().getAddress());
    g_pSocket->StartReader();
    g_pSender->Start();
    QueueLogin();
    ShowMessage(("Connected to " + server + " as " + g_identity.callsign).c_str());
  } catch (std::bad_alloc&) {
    // No half-made connection that looks connected.
    ShowFatalMemoryError();
    Disconnect();
    return false;
  }
  DeleteWeatherFile();
  return true;
}

}  // namespace

bool ConnectionPending() { return s_attempt != nullptr; }

bool StartConnection(const char* server) {
  // A lost connection that was not yet cleared also ends here, with false and no message.
  if (ConnectionExists()) return false;
  std::string hostText;
  ost::tpport_t port;
  // A null server becomes the empty text, which SplitServer refuses, so the assignment below never
  // sees null.
  if (!SplitServer(server ? server : "", hostText, port)) return Fail();
  try {
    s_attempt = std::make_unique<ConnectAttempt>();
    s_attempt->server = server;
    // Taken before the look-up starts, so a slow look-up leaves less time for the socket.
    s_attempt->start = std::chrono::steady_clock::now();
    s_attempt->port = port;
    s_attempt->lookUp = CServerLookUp::Start(hostText);
  } catch (std::exception&) {
    return Fail();
  }
  PollConnection();  // a numeric address starts its connect at once
  return true;
}

void PollConnection() {
  if (!s_attempt) return;
  ConnectAttempt& a = *s_attempt;
  const long left = kConnectWait - long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - a.start)
                                            .count());
  if (a.lookUp) {
    in_addr address{};
    bool found = false;
    if (!a.lookUp->Ended(&address, &found)) {
      if (left <= 0) Fail();  // the worker finishes on its own
      return;
    }
    a.lookUp.reset();
    // The any-address would be dialled as this computer: unreachable.
    if (!found || address.s_addr == INADDR_ANY || left <= 0) {
      Fail();
      return;
    }
    try {
      a.socket = new CCVSocket(ost::IPV4Host(address), a.port);
    } catch (std::bad_alloc&) {
      s_attempt.reset();
      ShowFatalMemoryError();
      return;
    }
  }
  if (platform::WaitWritable(a.socket->Handle(), 0) == 0 && left > 0) return;  // still connecting
  // Ready (connected or refused) or out of time: the socket says which.
  if (a.socket->WaitConnection(0) == -1)
    Fail();
  else
    Finish();
}

bool OpenConnection(const char* server) {
  if (!StartConnection(server)) return false;
  // Ends without a counter of its own, because PollConnection closes the attempt once the wait is
  // used up.
  while (ConnectionPending()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PollConnection();
  }
  return IsConnected();
}

void Connect() {
  if (HostIsWindowOpen(kAircraftWindow)) {
    // The window stays open and nothing is stored; the pilot learns why.
    ShowMessage("Not connected: choose your aircraft first (aircraft window), then connect");
    return;
  }
  ReadField(connectwin::kCallsign, g_identity.callsign, sizeof g_identity.callsign);
  ReadField(connectwin::kUser, g_identity.user, sizeof g_identity.user);
  ReadField(connectwin::kPassword, g_identity.password, sizeof g_identity.password);
  ReadField(connectwin::kFirstName, g_identity.firstName, sizeof g_identity.firstName);
  ReadField(connectwin::kLastName, g_identity.lastName, sizeof g_identity.lastName);
  ReadField(connectwin::kHomeBase, g_identity.homeBase, sizeof g_identity.homeBase);
  if (std::strcmp(g_identity.callsign, "NEWBIE") == 0) {
    HostShowAlert("Please change your callsign.");
    return;
  }
  int32_t serverIndex = ReadServerItem();
  WriteSettingInt(kKeyServerIP, serverIndex < 0 ? 0 : serverIndex);
  WriteSettingText(kKeyCallsign, g_identity.callsign);
  WriteSettingText(kKeyUsername, g_identity.user);
  std::string why;
  if (!WritePasswordSetting(g_identity.password, &why))
    ShowMessage(("The password could not be stored protected, so it was not stored (" + why + ").")
                    .c_str());
  WriteSettingText(kKeyFirstname, g_identity.firstName);
  WriteSettingText(kKeyLastname, g_identity.lastName);
  WriteSettingText(kKeyHomebase, g_identity.homeBase);

  ObjectRef aircraft{};
  HostGetUserAircraft(&aircraft);
  HostSetObjectNames(&aircraft, g_identity.callsign, g_identity.callsign);

  if (!ConnectionExists()) {
    if (!s_refusedServer.empty())
      ShowMessage(("Server address too long (at most " +
                   std::to_string(sizeof g_identity.server - 1) +
                   " characters), not used: " + s_refusedServer)
                      .c_str());
    else
      StartConnection(g_identity.server);
  }
  HostCloseWindow(kConnectWindow);
}
