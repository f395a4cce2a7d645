/*
 * Checks where PreviewBuilder::FitRect places a picture of a given shape in a 160 x 120 box, as
 * read back through GetFitRect, and that a width or height of zero or below leaves the earlier
 * rectangle standing.
 */
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "preview/preview_builder.h"

namespace {

TEST(FitRect, LetterboxesInsideTheThumbnail) {
    struct Case {
        int srcW, srcH;
        // Right and bottom are exclusive. 854 x 480 at width 160 gives 89.9 rows, cut to 89; (120
        // - 89) / 2 puts the top at 15 and the bottom at 104. A side that would shrink to 0 keeps
        // one pixel.
        RECT expected;
    } cases[] = {
        {854, 480, {0, 15, 160, 104}}, {640, 480, {0, 0, 160, 120}}, {720, 480, {0, 7, 160, 113}},
        {720, 576, {5, 0, 155, 120}},  {352, 288, {7, 0, 153, 120}}, {500, 500, {20, 0, 140, 120}},
        {480, 854, {46, 0, 113, 120}}, {999, 1, {0, 59, 160, 60}}, {1, 999, {79, 0, 80, 120}},
    };
    for (const Case& c : cases) {
        PreviewBuilder builder;
        builder.FitRect(c.srcW, c.srcH, 160, 120);
        const RECT& r = builder.GetFitRect();
        EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
                  (std::array{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.srcW << " x " << c.srcH;
    }
}

TEST(FitRect, SizeWithoutAreaKeepsTheLastRectangle) {
    PreviewBuilder builder;
    builder.FitRect(0, 480, 160, 120);
    EXPECT_EQ(builder.GetFitRect().right, 0) << "a new builder's rectangle is empty";
    builder.FitRect(720, 576, 160, 120);
    for (auto [w, h] : {std::pair{0, 576}, {720, 0}, {-720, 576}, {720, -576}}) {
        builder.FitRect(w, h, 160, 120);
        const RECT& r = builder.GetFitRect();
        EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array{5, 0, 155, 120})) << w << " x " << h;
    }
}

}  // namespace
