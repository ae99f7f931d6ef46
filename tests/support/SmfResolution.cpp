// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmfResolution.h"

#include "SmfBuilder.h"
#include "SmfFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Loads a temporary file whose one track holds just an end event; a failed assertion leaves this
// function, not the calling test.
void usePpqn(int ppqn)
{
    QTemporaryDir dir;
    SmfBuilder smf(ppqn);
    smf.addTrack().endOfTrack();
    ASSERT_TRUE(smf.writeTo(dir.filePath("empty.mid")));
    CSmfFile file;
    file.load(dir.filePath("empty.mid"));
    ASSERT_EQ(CSmfFile::ppqn(), ppqn);
}
