/*
 * Checks how repeated reports about an object are thinned out into lines. The first report of a
 * problem writes its text, further ones are only counted, and the count is written when the object
 * passes, be it by a call, all at once, or because too many are open. The lines arrive through a
 * callback that collects them in a vector, which the tests clear between steps to see only what
 * the next step wrote.
 */
#include "os/repeatedproblems.h"

#include <gmock/gmock.h>

#include <vector>

using namespace os;
using testing::ElementsAre;
using testing::MatchesRegex;

namespace {

constexpr char k_pchNotHeld[] = "Handle 0x%x is not held";
constexpr char k_pchOtherKind[] = "Handle 0x%x is of another kind";

class RepeatedProblems : public testing::Test {
protected:
    std::vector<std::string> m_lines;
    // Declared after m_lines, so it is destroyed first: a line written as late as its destructor
    // would still find the vector.
    CRepeatedProblems m_problems{[this](std::string_view svLine) { m_lines.emplace_back(svLine); }};
};

TEST_F(RepeatedProblems, EachOfEachObjectIsWrittenOnceAndItsCountWhenItPasses) {
    for (int n = 0; n < 349; ++n) {
        m_problems.Report(0x12, k_pchNotHeld, 0x12);
        m_problems.Report(0x34, k_pchNotHeld, 0x34);
    }
    m_problems.Report(0x12, k_pchOtherKind, 0x12);
    EXPECT_THAT(m_lines, ElementsAre("Handle 0x12 is not held", "Handle 0x34 is not held",
                                     "Handle 0x12 is of another kind"));

    m_lines.clear();
    // Two problems of 0x12 are open, but the one of another kind came only once and gets no
    // closing line.
    m_problems.Pass(0x12);
    EXPECT_THAT(m_lines, ElementsAre(MatchesRegex("Handle 0x12 is not held: 349 times in .* s")));

    // Once passed, a problem is new again; the other object's stays counted.
    m_lines.clear();
    m_problems.Report(0x12, k_pchNotHeld, 0x12);
    m_problems.Report(0x34, k_pchNotHeld, 0x34);
    EXPECT_THAT(m_lines, ElementsAre("Handle 0x12 is not held"));
    m_lines.clear();
    m_problems.PassAll();
    // 349 reports from the loop and one after it make 350. 0x12 came only once since it passed, so
    // it adds no line.
    EXPECT_THAT(m_lines, ElementsAre(MatchesRegex("Handle 0x34 is not held: 350 times in .* s")));
}

TEST_F(RepeatedProblems, AProblemThatComesAgainAfterAQuietWhileIsNewAgain) {
    std::vector<std::string> lines;
    CRepeatedProblems problems([&](std::string_view svLine) { lines.emplace_back(svLine); },
                               Duration::zero());
    problems.Report(7, k_pchNotHeld, 7);
    problems.Report(7, k_pchNotHeld, 7);
    EXPECT_THAT(lines, ElementsAre("Handle 0x7 is not held", "Handle 0x7 is not held"));
}

TEST_F(RepeatedProblems, TheOneQuietForLongestPassesWhenTooManyAreOpen) {
    // Objects 0 to 256 are 257, one more than may stay open. Their first reports write 257 lines,
    // and the count of object 0, which was reported longest ago, makes 258.
    for (uint64_t ulObject = 0; ulObject <= 256; ++ulObject) {
        m_problems.Report(ulObject, k_pchNotHeld, static_cast<unsigned>(ulObject));
        m_problems.Report(ulObject, k_pchNotHeld, static_cast<unsigned>(ulObject));
    }
    EXPECT_EQ(m_lines.size(), 258u);
    EXPECT_THAT(m_lines.back(), MatchesRegex("Handle 0x0 is not held: 2 times in .* s"));
}

} // namespace
