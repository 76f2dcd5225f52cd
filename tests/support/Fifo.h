// Tests of code that must not block on a FIFO in place of a file: a blocked
// call fails the test instead of hanging it.
#pragma once

#include <functional>
#include <string>

namespace corvatest {

// Makes a FIFO at path; false when it cannot.
bool MakeFifo(const std::string& path);

// Runs call on a thread of its own. True when it returns within the time;
// otherwise the FIFO is opened for writing and closed again (a reader blocked
// on it gets an end of file) and opened for reading (a blocked writer goes on),
// so the thread can be joined, and the result is false.
bool ReturnsDespiteFifo(const std::string& fifo, const std::function<void()>& call,
                        int seconds = 10);

}  // namespace corvatest
