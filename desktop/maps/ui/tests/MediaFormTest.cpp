// The media page: pictures paired by the fourth character of their names
// with P and M placing them, audio alone, objects without media of their
// own, and the player buttons over a player double.
#include "MediaForm.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace qvx;

QApplication& UiApp();

namespace {

// The double records what the form asks of it and plays nothing: Open accepts every path without
// touching mode, and plays counts Play calls, so a click that did nothing shows as an unchanged
// count.
class FakePlayer : public TMediaPlayer {
public:
    bool Open(const std::string& p) override {
        opened.push_back(p);
        return true;
    }
    void Close() override { mode = kStopped; }
    void Play() override { mode = kPlaying, ++plays; }
    void Stop() override { mode = kStopped; }
    // Pause is a toggle: paused goes back to playing, and any other mode, stopped included,
    // becomes paused.
    void Pause() override { mode = mode == kPaused ? kPlaying : kPaused; }
    void SeekToStart() override { position = 0; }
    void SeekToEnd() override { position = 5000; }
    // The position is not clamped to 0..5000, so a step back from 0 gives -500.
    void Step(bool forward) override { position += forward ? 500 : -500; }
    void SetPosition(int64_t ms) override { position = ms; }
    int64_t Length() const override { return 5000; }
    int64_t Position() const override { return position; }
    Mode State() const override { return mode; }
    Mode mode = kStopped;
    int64_t position = 0;
    int plays = 0;
    std::vector<std::string> opened;
};

}  // namespace

TEST(MediaPairs, FourthCharacterPairsAndPOrMPlaces) {
    // The order of the expected pairs matters: with IMG2 listed before IMG1, the pair keyed '2'
    // comes first, its missing second picture an empty string. Rows with audio alone still give
    // one pair, both names empty.
    struct Case {
        const char* what;
        std::vector<TMediaRow> rows;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string audio;
    } cases[] = {
        {"P then M", {{"IMG1_P.jpg", "/a/", 9}, {"IMG1_M.jpg", "/a/", 9}}, {{"/a/IMG1_P.jpg", "/a/IMG1_M.jpg"}}, ""},
        {"M then P", {{"IMG1_M.jpg", "/a/", 9}, {"IMG1_P.jpg", "/a/", 9}}, {{"/a/IMG1_P.jpg", "/a/IMG1_M.jpg"}}, ""},
        {"two keys",
         {{"IMG2_P.jpg", "/", 9}, {"IMG1_P.jpg", "/", 9}, {"IMG1_M.jpg", "/", 9}},
         {{"/IMG2_P.jpg", ""}, {"/IMG1_P.jpg", "/IMG1_M.jpg"}},
         ""},
        {"unmarked fill first then second", {{"PIC3x.png", "/", 9}, {"PIC3y.png", "/", 9}}, {{"/PIC3x.png", "/PIC3y.png"}}, ""},
        {"audio only", {{"NOTE.wav", "/s/", 10}, {"RAW.qrl", "/r/", 8}}, {{"", ""}}, "/s/NOTE.wav"},
        {"last audio wins", {{"B.wav", "/", 10}, {"A.wav", "/", 10}}, {{"", ""}}, "/A.wav"},
    };
    for (const Case& c : cases) {
        const TMediaSet set = PairMediaRows(c.rows);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& p : set.Pairs) got.emplace_back(p.First, p.Second);
        // The case's label is streamed because one failing case does not stop the loop.
        EXPECT_EQ(got, c.pairs) << c.what;
        EXPECT_EQ(set.Audio, c.audio) << c.what;
    }
}

TEST(MediaForm, AudioOnlyShowsEmptyBoxesAndPlays) {
    // Qt needs the application object before the first widget is built.
    UiApp();
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::filesystem::path note = std::filesystem::temp_directory_path() / ("media_" + std::to_string(::getpid()) + ".wav");
    // The temporary stream closes at the end of this statement, so the byte is on disk before the
    // form is given the path.
    std::ofstream(note).put('x');
    auto player = std::make_unique<FakePlayer>();
    // Taken before the move, which leaves player null; the form then owns the double.
    FakePlayer* fake = player.get();
    TQVX_MediaForm form(std::move(player));
    // Without a loaded note the buttons do nothing.
    form.tbPlayClick();
    EXPECT_EQ(fake->plays, 0);
    form.ShowMediaSet(PairMediaRows({{note.filename().string(), note.parent_path().string() + "/", 10}}));
    EXPECT_TRUE(form.Loaded());
    EXPECT_TRUE(form.Image321->pixmap().isNull());
    EXPECT_TRUE(form.Image322->pixmap().isNull());
    // The form is never shown here, so isVisible would be false for every child; isVisibleTo asks
    // whether the bar itself is hidden.
    EXPECT_FALSE(form.trbImage->isVisibleTo(&form));
    EXPECT_EQ(form.trbMedia->maximum(), 5000);
    form.tbPlayClick();
    EXPECT_EQ(fake->mode, TMediaPlayer::kPlaying);
    EXPECT_EQ(form.PlayImage, 1);
    form.tbPlayClick();
    EXPECT_EQ(fake->mode, TMediaPlayer::kPaused);
    EXPECT_EQ(form.PauseImage, 3);
    form.tbPauseClick();
    EXPECT_EQ(fake->mode, TMediaPlayer::kPlaying);
    form.tbEndClick();
    EXPECT_EQ(fake->position, 5000);
    EXPECT_EQ(fake->mode, TMediaPlayer::kPlaying);
    form.tbStopClick();
    EXPECT_EQ(fake->mode, TMediaPlayer::kStopped);
    // The double's Stop leaves position alone, so the return from 5000 to 0 comes from the form.
    EXPECT_EQ(fake->position, 0);
    // Two pairs show the pair bar; a receiver or map is no field element and changes nothing.
    form.ShowMediaSet(PairMediaRows({{"IMG2_P.jpg", "/", 9}, {"IMG1_P.jpg", "/", 9}}));
    EXPECT_TRUE(form.trbImage->isVisibleTo(&form));
    // The bar counts from zero: two pairs give positions 0 and 1.
    EXPECT_EQ(form.trbImage->maximum(), 1);
    form.ShowMedia(nullptr);
    EXPECT_EQ(form.Media().Pairs.size(), 2u);
    // Failed EXPECT checks do not leave the test, so the file is still removed after them.
    std::filesystem::remove(note);
}
