// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryLog.h"

#include "Log.h"
#include "StartupOptions.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Each library complains about a failure of its own making; nothing reaches standard
// error, and the lines are in the log only with a raised debug level.
TEST(LibraryLog, TheLibrariesMessagesGoThroughTheLogAtTheDebugLevel)
{
    routeLibraryMessagesToLog();
    routeLibraryMessagesToLog(); // a second call changes nothing
    const struct
    {
        const char *name;
        std::function<void()> provoke;
        std::string line; // the start of the first log line
    } cases[] = {
        {"JACK",
         [] {
             jack_status_t status;
             jack_client_t *client =
                 jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                  &status, "keyvane-no-such-server");
             if (client)
                 jack_client_close(client);
         },
         "Warn: JACK: "},
        {"ALSA",
         [] {
             snd_seq_t *seq = nullptr;
             if (snd_seq_open(&seq, "keyvane-no-such-sequencer", SND_SEQ_OPEN_OUTPUT, 0) == 0)
                 snd_seq_close(seq);
         },
         "Warn: ALSA: "},
        {"FluidSynth", [] { fluid_log(FLUID_WARN, "a warning %d", 7); }, "Warn: FluidSynth: a warning 7\n"},
    };
    const int saved = startupOptions().debugLevel;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const int level : {1, 2}) {
            startupOptions().debugLevel = level;
            CaptureStderr();
            CaptureStdout();
            c.provoke();
            const std::string out = GetCapturedStdout();
            EXPECT_EQ(GetCapturedStderr(), "");
            if (level == 1)
                EXPECT_EQ(out, "");
            else
                EXPECT_EQ(out.substr(0, c.line.size()), c.line) << out;
        }
    }
    startupOptions().debugLevel = saved;
}
