// The `expect` command: a check of the host's state (a row of
// host/ExpectChecks.cpp) that keeps the frames running until it holds or the
// time-out passes.
#include "host/CommandSupport.h"
#include "host/CommandTable.h"
#include "host/Commands.h"
#include "host/ExpectChecks.h"
#include "host/PluginLink.h"

namespace flyhost {

CommandRunner::Result CommandRunner::Expect(const Args& a) {
  const std::string usage = UsageOf("expect");
  if (a.size() < 3) return Fail(usage);
  const std::string& what = a[1].text;
  const ExpectCheck* check = FindExpectCheck(what, a.size() - 2);
  ExpectArgs args{a, {&historyCursor_, link_.LongestCall()}};
  // A line that no row takes is read as a check of a window, so a first
  // word that cannot be a window's code is named as such.
  if ((!check || check->names != ExpectNames::kNothing) && !ParseCode(a[2].text, &args.window))
    return Fail("expect " + what + ": bad window '" + a[2].text + "'");
  if (!check) return Fail(usage);
  if (check->names == ExpectNames::kControl && !ParseCode(a[3].text, &args.control))
    return Fail(usage);
  Condition condition;
  if (!check->read(args, &condition)) return Fail(usage);
  std::string why;
  bool met = check->waits ? WaitUntil(condition, &why) : condition(&why);
  if (!met) return Fail(check->failure(args, timeout_, why));
  return Ok();
}

}  // namespace flyhost
