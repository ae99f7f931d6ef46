// SPDX-License-Identifier: GPL-3.0-or-later
// keyvane-smfdump: reads a MIDI file the way Keyvane reads it and prints the PPQN, the
// title and the merged stream, one message per line: absolute tick, type, channel,
// data1, data2. Log lines go to standard error, so the listing can be compared with
// what other MIDI readers make of the same file.
//
// Exit status: 0 read whole; 1 unreadable (cannot be opened, or no usable header);
// 2 reading stopped at a broken track (the listing holds what was read before it).

#include "Log.h"
#include "MidiMessage.h"
#include "SmfFile.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *typeName(int type)
{
    switch (type) {
    case MSG_NOTE_OFF:
        return "note_off";
    case MSG_NOTE_ON:
        return "note_on";
    case MSG_KEY_PRESSURE:
        return "key_pressure";
    case MSG_CONTROL_CHANGE:
        return "control_change";
    case MSG_PROGRAM_CHANGE:
        return "program_change";
    case MSG_CHANNEL_PRESSURE:
        return "channel_pressure";
    case MSG_PITCH_BEND:
        return "pitch_bend";
    case MSG_TEMPO:
        return "tempo";
    case MSG_TIME_SIGNATURE:
        return "time_signature";
    case MSG_END_OF_SONG:
        return "end_of_song";
    default:
        return "other";
    }
}

int usage()
{
    std::fputs("Usage: keyvane-smfdump [--log LEVEL] FILE\n"
               "       --log LEVEL: print the track log from LEVEL up (default 99)\n",
               stderr);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    int logLevel = 99;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
            char *end = nullptr;
            logLevel = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end != '\0')
                return usage();
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path)
        return usage();

    setLogOutput(stderr);
    CSmfFile file;
    file.setTrackLogLevel(logLevel);
    file.load(QString::fromLocal8Bit(path));
    if (file.trackCount() == 0) {
        std::fprintf(stderr, "keyvane-smfdump: cannot read \"%s\" as a MIDI file\n", path);
        return 1;
    }

    std::printf("PPQN %d\n", CSmfFile::ppqn());
    std::printf("Title %s\n", file.songTitle().toUtf8().constData());
    long long tick = 0;
    for (;;) {
        const CMidiMessage message = file.nextMessage();
        tick += message.deltaTime();
        std::printf("%lld %s %d %d %d\n", tick, typeName(message.type()), message.channel(), message.data1(),
                    message.data2());
        if (message.type() == MSG_END_OF_SONG)
            break;
    }
    std::fflush(stdout);

    if (file.trackError() != SMF_NO_ERROR) {
        std::fprintf(stderr, "keyvane-smfdump: reading of \"%s\" stopped at a broken track (error %d)\n",
                     path, file.trackError());
        return 2;
    }
    return 0;
}
