// The hand-off with a finishing step: the writer takes every epoch in the
// order the worker gave it, each finished, and a database step only after
// every epoch before it; a finishing step that fails refuses its epoch
// alone; a writer that stops early lets the worker and the finishing
// thread go.
#include "../src/EpochHandOff.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using qvx::rinex::EpochHandOff;
using Kind = EpochHandOff::Entry::Kind;

namespace {

// The epoch's number travels in its record id; finishing marks the file id.
void Finish(EpochHandOff::Entry& e) {
    if (e.rows.RecID % 97 == 13) throw std::runtime_error("cannot pack " + std::to_string(e.rows.RecID));
    e.rows.FileID = -e.rows.RecID;
}

}  // namespace

TEST(EpochHandOff, FinishedEpochsAndStepsReachTheWriterInTheWorkersOrder) {
    for (const size_t capacity : {2u, 3u, 256u}) {
        EpochHandOff handOff(capacity, Finish);
        constexpr int kEpochs = 2000;
        std::vector<int> stepsAfter;  // the epochs the writer had taken when each step ran
        int taken = 0;
        std::thread worker([&] {
            handOff.BindProducer();
            for (int i = 1; i <= kEpochs; ++i) {
                auto e = handOff.Take();
                e->kind = Kind::Epoch;
                e->rows.RecID = i;
                e->rows.FileID = 0;
                e->prepared = true;
                e->logs = {"line " + std::to_string(i)};
                if (!handOff.Push(std::move(e))) return;
                if (i % 500 == 0) {
                    const std::function<void()> step = [&] { stepsAfter.push_back(taken); };
                    handOff.RunStep(step, {});
                }
            }
            handOff.Finish(nullptr, {"last"});
        });
        std::vector<std::string> logs;
        int refused = 0;
        for (;;) {
            auto e = handOff.Pop();
            logs.insert(logs.end(), e->logs.begin(), e->logs.end());
            if (e->kind == Kind::End) break;
            if (e->kind == Kind::Step) {
                (*e->step)();
                handOff.StepDone(nullptr);
            } else {
                ++taken;
                ASSERT_EQ(e->rows.RecID, taken);
                if (e->error) {
                    ++refused;
                    EXPECT_EQ(e->rows.RecID % 97, 13);
                    EXPECT_EQ(e->rows.FileID, 0);
                } else {
                    EXPECT_EQ(e->rows.FileID, -taken);
                }
            }
            handOff.Recycle(std::move(e));
        }
        worker.join();
        EXPECT_EQ(taken, kEpochs);
        EXPECT_EQ(refused, 21);
        EXPECT_EQ(stepsAfter, (std::vector<int>{500, 1000, 1500, 2000}));
        ASSERT_EQ(logs.size(), kEpochs + 1u);
        EXPECT_EQ(logs.front(), "line 1");
        EXPECT_EQ(logs.back(), "last");
    }
}

TEST(EpochHandOff, AWriterThatStopsLetsTheWorkerAndTheFinisherGo) {
    EpochHandOff handOff(8, Finish);
    std::thread worker([&] {
        handOff.BindProducer();
        for (int i = 1;; ++i) {
            auto e = handOff.Take();
            e->rows.RecID = i;
            e->prepared = true;
            if (!handOff.Push(std::move(e))) break;
        }
        handOff.Finish(nullptr, {});
    });
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(handOff.Pop()->rows.RecID, i);
    handOff.Stop();
    worker.join();  // returns: the full queue no longer holds the worker
}
