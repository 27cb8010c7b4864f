/*
 * Feeds parse_instance with text assembled from four valid lines, a header, a depot, a pickup and
 * its delivery, and checks the resulting PdptwInstance or the exact error. Failing cases leave out
 * or replace some of those lines. A problem met while reading a line is reported with the line's
 * number, one found in a finished task with the task's number. The last test covers
 * read_instance_file on a scratch file and on a path that does not exist.
 */
#include "benchmark/instance_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/text.h"
#include "scratch.h"

namespace sorvik {
namespace {

using test_support::ScratchDir;
using test_support::write_file;

const std::string kHeader = "3\t10\t1\n";
const std::string kDepot = "0\t0\t0\t0\t0\t100\t0\t0\t0\n";
// The last two fields are the partners: pickup 0 (none) and delivery 2 here, 1 and 0 in kDelivery.
// The two lines have to name each other, so neither can be renumbered alone.
const std::string kPickup = "1\t3\t4\t5\t0\t50\t2\t0\t2\n";
const std::string kDelivery = "2\t6.5\t8\t-5\t0\t60\t2\t1\t0\n";

TEST(ParseInstance, ReadsTheFleetTheCapacityAndEveryTask) {
  const Result<PdptwInstance> parsed = parse_instance(kHeader + kDepot + kPickup + kDelivery);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const PdptwInstance& instance = parsed.value();
  EXPECT_EQ(instance.fleet, 3u);
  EXPECT_EQ(instance.capacity, 10.0);
  ASSERT_EQ(instance.tasks.size(), 3u);
  const InstanceTask& delivery = instance.tasks[2];
  EXPECT_EQ(delivery.x, 6.5);
  EXPECT_EQ(delivery.y, 8.0);
  EXPECT_EQ(delivery.demand, -5.0);
  EXPECT_EQ(delivery.earliest, 0.0);
  EXPECT_EQ(delivery.latest, 60.0);
  EXPECT_EQ(delivery.service, 2.0);
  EXPECT_EQ(delivery.pickup, 1u);
  EXPECT_EQ(delivery.delivery, 0u);
  EXPECT_EQ(instance.tasks[1].delivery, 2u);
}

TEST(ParseInstance, TakesCrlfBlanksAndBlankLines) {
  const Result<PdptwInstance> parsed =
      parse_instance("\n3 10 1\r\n\r\n  0 0 0 0 0 100 0 0 0\r\n" + kPickup + kDelivery + "\n\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().tasks.size(), 3u);
}

// Whole numbers are read directly, anything else as parse_f64 reads it: both give the same
// doubles, on ASCII lines and on lines split by other white space alike.
TEST(ParseInstance, ReadsEveryNumberAsParseF64Would) {
  // U+00A0 and U+3000 separate the first fields of the depot line, so -0 lands in y. The literals
  // are split because a hex escape would swallow the digit after it.
  const Result<PdptwInstance> parsed = parse_instance(
      "3 10.5 1\n"
      "0\xC2\xA0"
      "0\xE3\x80\x80"
      "-0\t0 0 1e3 0 0 0\n"
      "1 123456789012345 1234567890123456789 5 -0.25 +50 2.5e-1 0 2\n" +
      kDelivery);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const PdptwInstance& instance = parsed.value();
  EXPECT_EQ(instance.capacity, 10.5);
  // -0.0 == 0.0 holds, so EXPECT_EQ could not tell them apart.
  EXPECT_TRUE(std::signbit(instance.tasks[0].y)) << "-0 stays negative";
  EXPECT_EQ(instance.tasks[0].latest, 1000.0);
  const InstanceTask& pickup = instance.tasks[1];
  EXPECT_EQ(pickup.x, 123456789012345.0);
  // Above 2^53 a double cannot hold every whole number, so the rounding has to agree with
  // parse_f64; the 15 digits of x fit exactly.
  EXPECT_EQ(pickup.y, *parse_f64("1234567890123456789"));
  EXPECT_EQ(pickup.earliest, -0.25);
  EXPECT_EQ(pickup.latest, 50.0);
  EXPECT_EQ(pickup.service, 0.25);
}

TEST(ParseInstance, SaysWhatIsWrongAndWhere) {
  // Line numbers start at 1, and task ids have to run on from the depot's 0, so a task 2 directly
  // after the depot is refused. The last case includes a matching delivery: without it the pairing
  // would be wrong as well, and the time window would not be the one rule broken.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "no line 'vehicles capacity speed'"},
      {kHeader, "no depot"},
      {"3 10\n" + kDepot, "line 1: expected 'vehicles capacity speed', found 2 fields"},
      {"three 10 1\n" + kDepot, "line 1: field 1 'three' is not a whole number"},
      {"3 10 1\n0 0 0 0 0 100 0 0\n",
       "line 2: expected 'id x y demand earliest latest service pickup delivery', found 8 fields"},
      {kHeader + kDepot + "1 3 y 5 0 50 2 0 2\n", "line 3: field 3 'y' is not a finite number"},
      {kHeader + kDepot + "1 3 4 inf 0 50 2 0 2\n", "line 3: field 4 'inf' is not a finite number"},
      {kHeader + kDepot + "1 3 4 5 0 50 2 0 -2\n", "line 3: field 9 '-2' is not a whole number"},
      {kHeader + kDepot + kDelivery, "line 3: task 2 where task 1 was expected"},
      {kHeader + kDepot + kPickup, "task 1 names task 2, which the instance does not have"},
      {kHeader + kDepot + "1 3 4 5 0 50 2 0 1\n", "task 1 names itself as its partner"},
      {kHeader + kDepot + "1 3 4 5 0 50 2 2 2\n" + kDelivery,
       "task 1 is both a pickup and a delivery"},
      {kHeader + kDepot + kPickup + "2 6 8 -5 0 60 2 0 1\n",
       "task 1 names task 2, which does not name it back"},
      {kHeader + kDepot + "1 3 4 5 60 50 2 0 2\n" + kDelivery,
       "task 1 has its earliest time after its latest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<PdptwInstance> parsed = parse_instance(c.text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(ReadInstanceFile, ReadsAFileOrSaysWhyItCannot) {
  ScratchDir scratch;
  write_file(scratch / "a.txt", kHeader + kDepot + kPickup + kDelivery);
  const Result<PdptwInstance> read = read_instance_file(scratch / "a.txt");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().tasks.size(), 3u);
  const Result<PdptwInstance> missing = read_instance_file(scratch / "none.txt");
  ASSERT_FALSE(missing.ok());
  // The message is the system's text alone, without the path.
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace sorvik
