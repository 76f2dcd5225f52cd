// The `expect` commands: checks of the host's state that keep the frames
// running until they hold or the time-out passes.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "host/CommandSupport.h"
#include "host/Commands.h"
#include "host/Host.h"
#include "host/Tone.h"
#include "platform/RegularFile.h"

namespace flyhost {

CommandRunner::Result CommandRunner::ExpectHistory(const std::string& text, bool present) {
  auto& output = Host::Get().output;
  auto find = [&](std::vector<OutputEvent>* events, size_t* at) {
    *events = output.Events();
    if (historyCursor_ > events->size()) historyCursor_ = 0;  // the output was cleared
    for (size_t i = historyCursor_; i < events->size(); ++i)
      if ((*events)[i].kind == OutputEvent::Kind::History &&
          (*events)[i].text.find(text) != std::string::npos) {
        *at = i;
        return true;
      }
    return false;
  };
  auto lastLine = [](const std::vector<OutputEvent>& events) {
    for (size_t i = events.size(); i-- > 0;)
      if (events[i].kind == OutputEvent::Kind::History) return "last history line " + Quote(events[i].text);
    return std::string("no history line at all");
  };
  std::vector<OutputEvent> events;
  size_t at = 0;
  if (!present) {
    if (find(&events, &at))
      return Fail("expect nohistory " + Quote(text) + ": found " + Quote(events[at].text));
    return Ok();
  }
  std::string actual;
  bool found = WaitUntil([&](std::string* why) {
    if (find(&events, &at)) return true;
    *why = lastLine(events);
    return false;
  }, &actual);
  if (!found)
    return Fail("expect history " + Quote(text) + ": not seen within " +
                std::to_string(int(timeout_)) + " s (" + actual + ")");
  historyCursor_ = at + 1;
  return Ok();
}

CommandRunner::Result CommandRunner::Expect(const Args& a) {
  const char* usage =
      "usage: expect history|nohistory|seen|notice|alert|sound \"<text>\" | open|closed|top <window> | "
      "opened <window> <n> | count <window> <list> <n> | cell <window> <list> <line> <column> "
      "\"<text>\" | text <window> <control> \"<text>\" | checked <window> <control> 0|1 | "
      "file <path> \"<text>\" | traffic <name> [<model text>] | trafficnear <name> <lat> <lon> | tone <wav> <hz> | weather <field> \"<text>\" | "
      "wind <band> <word 0> <word 1> <word 2> | trafficcount <n> | frames below <ms>";
  if (a.size() < 3) return Fail(usage);
  const std::string& what = a[1].text;
  std::string line = Rest(a, 1);

  if (what == "history" || what == "nohistory") return ExpectHistory(Rest(a, 2), what == "history");
  if (what == "seen") {
    // A history line since the start, in any order with the others: the
    // cursor of "expect history" stays where it is.
    size_t cursor = historyCursor_;
    historyCursor_ = 0;
    Result r = ExpectHistory(Rest(a, 2), true);
    historyCursor_ = cursor;
    return r;
  }
  if (what == "frames") {
    // Every frame since the script began or since the last such check
    // took less than the given time: the plug-in never stalled the loop.
    long ms;
    if (a.size() != 4 || a[2].text != "below" || !ParseInt(a[3].text, &ms) || ms <= 0)
      return Fail(usage);
    double longest = longestFrameMs_;
    longestFrameMs_ = 0;
    if (longest >= double(ms))
      return Fail("expect frames below " + std::to_string(ms) + ": a frame took " +
                  std::to_string(long(longest)) + " ms");
    return Ok();
  }

  auto& host = Host::Get();
  Check check;
  if (what == "notice" || what == "alert" || what == "sound") {
    OutputEvent::Kind kind = what == "notice"  ? OutputEvent::Kind::Notice
                             : what == "alert" ? OutputEvent::Kind::Alert
                                               : OutputEvent::Kind::Sound;
    std::string text = Rest(a, 2);
    check = [&host, kind, text](std::string* why) {
      for (auto& e : host.output.Events())
        if (e.kind == kind && e.text.find(text) != std::string::npos) return true;
      *why = "no such event so far";
      return false;
    };
  } else if (what == "traffic" && (a.size() == 3 || a.size() == 4)) {
    // A traffic object of this name, optionally with the text in its model file.
    std::string name = a[2].text, model = a.size() == 4 ? a[3].text : "";
    check = [&host, name, model](std::string* why) {
      auto traffic = host.world.Traffic();
      std::string seen;
      for (auto& t : traffic) {
        if (t.name == name && t.model.find(model) != std::string::npos) return true;
        seen += (seen.empty() ? "" : ", ") + Quote(t.name) + " " + t.model;
      }
      *why = traffic.empty() ? "no traffic object" : "traffic: " + seen;
      return false;
    };
  } else if (what == "tone" && a.size() == 4) {
    // Most of a WAV file's energy at this frequency, above -50 dBFS.
    std::string file = a[2].text;
    double hz = std::atof(a[3].text.c_str());
    check = [file, hz](std::string* why) {
      double share = 0, dbfs = 0;
      if (!ToneShare(file, hz, &share, &dbfs)) {
        *why = "no samples in " + Quote(file);
        return false;
      }
      *why = std::to_string(int(share * 100)) + "% of the energy at " + std::to_string(int(hz)) +
             " Hz, level " + std::to_string(int(dbfs)) + " dBFS";
      return share > 0.5 && dbfs > -50;
    };
  } else if (what == "trafficnear" && a.size() == 5) {
    // A traffic object of this name within 0.01 degrees of a place.
    double lat = 0, lon = 0;
    try {
      lat = std::stod(a[3].text);
      lon = std::stod(a[4].text);
    } catch (...) {
      return Fail(usage);
    }
    std::string name = a[2].text;
    check = [&host, name, lat, lon](std::string* why) {
      std::string seen = "no traffic object " + Quote(name);
      for (auto& t : host.world.Traffic()) {
        if (t.name != name) continue;
        double tlat = t.position.lat / 3600, tlon = t.position.lon / 3600;
        if (std::fabs(tlat - lat) < 0.01 && std::fabs(tlon - lon) < 0.01) return true;
        seen = Quote(name) + " at " + std::to_string(tlat) + " " + std::to_string(tlon);
      }
      *why = seen;
      return false;
    };
  } else if (what == "trafficcount" && a.size() == 3) {
    long n;
    if (!ParseInt(a[2].text, &n) || n < 0) return Fail(usage);
    check = [&host, n](std::string* why) {
      size_t count = host.world.Traffic().size();
      *why = std::to_string(count) + " traffic objects";
      return count == size_t(n);
    };
  } else if (what == "weather" && a.size() >= 4) {
    // A group of the applied METAR; "report" checks for a part of the line.
    std::string field = a[2].text, text = Rest(a, 3);
    if (field != "station" && field != "wind" && field != "visibility" && field != "clouds" &&
        field != "pressure" && field != "report")
      return Fail(usage);
    check = [&host, field, text](std::string* why) {
      MetarWeather m = host.world.Metar();
      std::string clouds;
      for (auto& c : m.clouds) clouds += (clouds.empty() ? "" : " ") + c;
      std::string value = field == "station"      ? m.station
                          : field == "wind"       ? m.wind
                          : field == "visibility" ? m.visibility
                          : field == "clouds"     ? clouds
                          : field == "pressure"   ? m.pressure
                                                  : m.report;
      *why = "the " + field + " is " + Quote(value);
      return field == "report" ? value.find(text) != std::string::npos : value == text;
    };
  } else if (what == "wind" && a.size() == 6) {
    long band, words[3];
    if (!ParseInt(a[2].text, &band) || band < 0 || band > 14 || !ParseInt(a[3].text, &words[0]) ||
        !ParseInt(a[4].text, &words[1]) || !ParseInt(a[5].text, &words[2]))
      return Fail(usage);
    check = [&host, band, words](std::string* why) {
      WeatherRecord r = host.world.Weather();
      const int32_t* b = r.band[band];
      *why = "band " + std::to_string(band) + " holds " + std::to_string(b[0]) + " " +
             std::to_string(b[1]) + " " + std::to_string(b[2]);
      return b[0] == words[0] && b[1] == words[1] && b[2] == words[2];
    };
  } else if (what == "file" && a.size() >= 4) {
    // A line of a file (relative to the root) containing the text, e.g. what
    // a test server recorded.
    std::string path = a[2].text, text = Rest(a, 3);
    check = [path, text](std::string* why) {
      std::string content, reason;
      if (platform::ReadRegularFile(path, &content, &reason) != platform::FileRead::kRead) {
        *why = "cannot read " + path + " (" + reason + ")";
        return false;
      }
      std::istringstream in(content);
      std::string fileLine;
      while (std::getline(in, fileLine))
        if (fileLine.find(text) != std::string::npos) return true;
      *why = "no such line in " + path;
      return false;
    };
  } else {
    uint32_t w;
    if (!ParseCode(a[2].text, &w)) return Fail("expect " + what + ": bad window '" + a[2].text + "'");
    std::string wname = a[2].text;
    auto number = [&](size_t i, long* out) { return i < a.size() && ParseInt(a[i].text, out); };
    if ((what == "open" || what == "closed" || what == "top") && a.size() == 3) {
      bool open = what == "open";
      if (what == "top") {
        check = [&host, w](std::string* why) {
          uint32_t top = host.windows.TopWindow();
          *why = top ? "the top window is " + CodeText(top) : "no window is open";
          return top == w;
        };
      } else {
        check = [&host, w, open](std::string* why) {
          bool is = host.windows.IsOpen(w);
          *why = is ? "it is open" : "it is closed";
          return is == open;
        };
      }
    } else if (what == "opened" && a.size() == 4) {
      long n;
      if (!number(3, &n)) return Fail(usage);
      check = [&host, w, n](std::string* why) {
        int count = host.windows.OpenCount(w);
        *why = "opened " + std::to_string(count) + " time(s)";
        return count == n;
      };
    } else if (what == "count" || what == "cell" || what == "text" || what == "checked") {
      uint32_t c;
      if (a.size() < 4 || !ParseCode(a[3].text, &c)) return Fail(usage);
      std::string cname = a[3].text;
      // Finds the control, or says why not.
      auto get = [&host, w, c, wname, cname](std::string* why) -> std::optional<flyhost::Control> {
        if (!host.windows.IsOpen(w)) {
          *why = "window " + wname + " is not open";
          return std::nullopt;
        }
        auto control = host.windows.ControlSnapshot(w, c);
        if (!control) *why = "window " + wname + " has no control " + cname;
        return control;
      };
      long n, col;
      if (what == "count" && a.size() == 5 && number(4, &n)) {
        check = [get, n](std::string* why) {
          auto control = get(why);
          if (!control) return false;
          size_t count = control->kind == ControlKind::List ? control->lines.size()
                                                            : control->items.size();
          *why = "the count is " + std::to_string(count);
          return long(count) == n;
        };
      } else if (what == "cell" && a.size() == 7 && number(4, &n) && number(5, &col)) {
        std::string text = a[6].text;
        check = [get, n, col, text](std::string* why) {
          auto control = get(why);
          if (!control) return false;
          if (n < 0 || size_t(n) >= control->lines.size()) {
            *why = "the list has " + std::to_string(control->lines.size()) + " line(s)";
            return false;
          }
          const auto& cells = control->lines[size_t(n)];
          std::string cell = col >= 0 && size_t(col) < cells.size() ? cells[size_t(col)] : "";
          *why = "the cell is " + Quote(cell);
          return cell == text;
        };
      } else if (what == "text" && a.size() == 5) {
        std::string text = a[4].text;
        check = [get, text](std::string* why) {
          auto control = get(why);
          if (!control) return false;
          std::string shown = ShownText(*control);
          // A password field's text is never printed.
          bool hidden = control->kind == ControlKind::Text && control->state == 1;
          *why = hidden ? std::string("the (hidden) text differs") : "the text is " + Quote(shown);
          return shown == text;
        };
      } else if (what == "checked" && a.size() == 5 && number(4, &n) && (n == 0 || n == 1)) {
        check = [get, n](std::string* why) {
          auto control = get(why);
          if (!control) return false;
          *why = std::string("it is ") + (control->state ? "on" : "off");
          return (control->state != 0) == (n == 1);
        };
      } else {
        return Fail(usage);
      }
    } else {
      return Fail(usage);
    }
  }

  std::string actual;
  if (!WaitUntil(check, &actual))
    return Fail("expect " + line + ": not met within " + std::to_string(int(timeout_)) + " s (" +
                actual + ")");
  return Ok();
}

}  // namespace flyhost
