// The exit status and message of a run that ended with an exception: bad
// input (RunError) is 1, anything else is a fault of the code and 2.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "textio/textio.hpp"

namespace tx = vibmol::textio;

namespace {

// Checks how a caught exception becomes an exit status and a message. Each row throws from its
// raise function, and failureStatus, called inside catch (...), is not handed the exception, so it
// must examine the one being handled. A RunError gives 1; the other types tried here, even a plain
// int, give 2 and an internal error message.
struct Case {
  const char* name;
  std::function<void()> raise;
  int status;
  const char* message;
};

TEST(FailureStatus, TellsBadInputFromFaultsOfTheCode) {
  // A RunError built with true still gives 1 but prints nothing. The malformed list fails in its
  // constructor, at column 4, one past its three characters.
  const Case cases[] = {
      {"bad input", [] { throw tx::RunError("water.arch:12: expected a number, found 'x1y2'"); },
       1, "vibmol: water.arch:12: expected a number, found 'x1y2'\n"},
      {"a stop already reported", [] { throw tx::RunError("card limit", true); }, 1, ""},
      {"a broken invariant", [] { throw std::logic_error("recipe with too many atoms"); }, 2,
       "vibmol: internal error: recipe with too many atoms\n"},
      {"a malformed edit list", [] { tx::EditList bad("(I3"); }, 2,
       "vibmol: internal error: edit list \"(I3\" at column 4: missing ')'\n"},
      {"an index out of range", [] { throw std::out_of_range("vector::at"); }, 2,
       "vibmol: internal error: vector::at\n"},
      {"memory exhausted", [] { throw std::bad_alloc(); }, 2,
       "vibmol: internal error: std::bad_alloc\n"},
      {"not a standard exception", [] { throw 42; }, 2,
       "vibmol: internal error: an exception of unknown type\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    // Neither expected status is -1, so a row that throws nothing fails this check too.
    int status = -1;
    try {
      c.raise();
      // This failure is not fatal, so the remaining rows still run.
      ADD_FAILURE() << "nothing thrown";
    } catch (...) {
      status = tx::failureStatus("vibmol", err);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err.str(), c.message);
  }
}

TEST(FailureStatus, NamesTheProgram) {
  std::ostringstream err;
  int status = -1;
  try {
    throw std::invalid_argument("x");
  } catch (...) {
    status = tx::failureStatus("logsift", err);
  }
  EXPECT_EQ(status, 2);
  EXPECT_EQ(err.str(), "logsift: internal error: x\n");
}

}  // namespace
