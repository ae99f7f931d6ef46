// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongHistory.h"

#include "Chord.h"
#include "Log.h"

namespace {

const QString RUN_TAG = QStringLiteral("run");
const QString COUNTS_TAG = QStringLiteral("counts");
// Used for writing, reading and sorting alike. It has no milliseconds, so record cuts them off.
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
// A run of more than a day, or a count beyond this, is not one this program wrote.
const int MAX_COUNT = 1000000;
// 86,400,000 ms, which fits an int.
const int MAX_MS = 24 * 3600 * 1000;

// Both limits are allowed values. On failure *out keeps what it had.
bool readNumber(const CConfigElement &element, const char *name, int lowest, int highest, int *out)
{
    bool ok = false;
    const int value = element.attribute(QLatin1String(name)).toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return false;
    *out = value;
    return true;
}

// The inverse of modeName. -1 stands for an unknown name, and readRun refuses the run.
int modeCode(const QString &name)
{
    if (name == QLatin1String("follow"))
        return MODE_FOLLOW;
    if (name == QLatin1String("playalong"))
        return MODE_PLAY_ALONG;
    return -1;
}

// The inverse of handName, with -1 for an unknown name.
int handCode(const QString &name)
{
    if (name == QLatin1String("both"))
        return HAND_BOTH;
    if (name == QLatin1String("right"))
        return HAND_RIGHT;
    if (name == QLatin1String("left"))
        return HAND_LEFT;
    return -1;
}

// Stops at the first count that fails, so some fields may be filled already. readRun then gives up
// the whole run.
bool readCounts(const CConfigElement &element, CHandCounts *counts)
{
    return readNumber(element, "right", 0, MAX_COUNT, &counts->right) &&
           readNumber(element, "wrong", 0, MAX_COUNT, &counts->wrong) &&
           readNumber(element, "late", 0, MAX_COUNT, &counts->late) &&
           readNumber(element, "missed", 0, MAX_COUNT, &counts->missed);
}

// Fills run from its element. False leaves it partly filled, and read then throws it away. The
// hand is read first because handPlayed decides below which counts must be there.
bool readRun(const CConfigElement &element, CRunRecord *run)
{
    run->when = QDateTime::fromString(element.attribute(QStringLiteral("date")), DATE_FORMAT);
    run->mode = modeCode(element.attribute(QStringLiteral("mode")));
    run->hand = handCode(element.attribute(QStringLiteral("hand")));
    if (!run->when.isValid() || run->mode < 0 || run->hand < 0)
        return false;
    if (!readNumber(element, "speed", 1, 1000, &run->speed) ||
        !readNumber(element, "accuracy", 0, 100, &run->accuracy) ||
        !readNumber(element, "time", 0, MAX_MS, &run->ms))
        return false;
    // Unknown in runs written before it was kept, and in any that say something else.
    if (!readNumber(element, "notesRight", 0, 100, &run->notesRight))
        run->notesRight = -1;
    // addTime adds to what is there, so the counts are cleared first.
    run->counts.reset();
    run->counts.addTime(run->ms);
    const int hands[] = {HAND_RIGHT, HAND_LEFT};
    for (int hand : hands) {
        if (!run->handPlayed(hand))
            continue;
        bool found = false;
        for (CConfigElement counts = element.firstChildElement(COUNTS_TAG); !counts.isNull();
             counts = counts.nextSiblingElement(COUNTS_TAG)) {
            // The first element for the hand decides: when its counts cannot be read, a second one
            // for the same hand is not tried.
            if (handCode(counts.attribute(QStringLiteral("hand"))) == hand) {
                found = readCounts(counts, &run->counts.hand(hand));
                break;
            }
        }
        // Each hand played needs its counts, so a run of both hands with only one hand's counts is
        // refused.
        if (!found)
            return false;
    }
    return true;
}

// The tie-breaker of best. Late notes are left out of it.
int faults(const CRunRecord &run)
{
    const CHandCounts &right = run.counts.hand(HAND_RIGHT);
    const CHandCounts &left = run.counts.hand(HAND_LEFT);
    return right.wrong + right.missed + left.wrong + left.missed;
}

} // namespace

// Turns a finished run's statistics into the form the history keeps: codes limited to the known
// ones, factors as whole percent, and the time in full seconds.
CRunRecord CSongHistory::record(const CRunStats &stats, int mode, int hand, float speedFactor, float accuracy,
                                const QDateTime &when)
{
    CRunRecord run;
    const QDateTime local = when.toLocalTime();
    // Without its milliseconds the time equals what comes back from the file: 10:15:30.482 becomes
    // 10:15:30.
    run.when = local.addMSecs(-local.time().msec());
    run.mode = mode == MODE_PLAY_ALONG ? MODE_PLAY_ALONG : MODE_FOLLOW;
    run.hand = hand == HAND_RIGHT || hand == HAND_LEFT ? hand : HAND_BOTH;
    run.speed = qRound(speedFactor * 100.0f);
    // A factor of 0.876 becomes 88. The bounds match the range readRun accepts.
    run.accuracy = qBound(0, qRound(accuracy * 100.0f), 100);
    run.counts = stats;
    run.ms = stats.ms();
    // A hand not played has nothing to show.
    const int hands[] = {HAND_RIGHT, HAND_LEFT};
    for (int code : hands) {
        if (!run.handPlayed(code))
            run.counts.hand(code) = CHandCounts();
    }
    // Worked out after the hand not played has been cleared, so its notes do not enter.
    run.notesRight = run.counts.notesRight();
    return run;
}

// Any mode other than play-along is written as follow, so modeCode can read back whatever this
// returns.
QString CSongHistory::modeName(int mode)
{
    return mode == MODE_PLAY_ALONG ? QStringLiteral("playalong") : QStringLiteral("follow");
}

QString CSongHistory::handName(int hand)
{
    if (hand == HAND_RIGHT)
        return QStringLiteral("right");
    if (hand == HAND_LEFT)
        return QStringLiteral("left");
    return QStringLiteral("both");
}

// Keeps the order of the elements, which previous and best rely on to find the latest run at the
// end. A damaged run is only left out of the result; its element stays in the history.
QVector<CRunRecord> CSongHistory::read(const CConfigElement &song)
{
    QVector<CRunRecord> runs;
    int damaged = 0;
    for (CConfigElement element = song.firstChildElement(RUN_TAG); !element.isNull();
         element = element.nextSiblingElement(RUN_TAG)) {
        CRunRecord run;
        if (readRun(element, &run))
            runs.append(run);
        else
            damaged++;
    }
    if (damaged > 0)
        logWarn("%d run(s) in the history of %s cannot be read and are passed over", damaged,
                song.attribute(QStringLiteral("name")).toUtf8().constData());
    return runs;
}

void CSongHistory::sortByDate(CConfigElement song)
{
    song.sortChildren(RUN_TAG, [](const CConfigElement &a, const CConfigElement &b) {
        const QDateTime first = QDateTime::fromString(a.attribute(QStringLiteral("date")), DATE_FORMAT);
        const QDateTime second = QDateTime::fromString(b.attribute(QStringLiteral("date")), DATE_FORMAT);
        // Runs without a readable date go to the front, as if they were the oldest. Two of them
        // compare as equal (false both ways), which a sort needs for a consistent order.
        if (!first.isValid() || !second.isValid())
            return !first.isValid() && second.isValid();
        return first < second;
    });
}

// Appends the run as the newest, then thins out the older runs of the same hand. The count goes by
// position, so the runs must already be in date order.
void CSongHistory::add(CConfigElement song, const CRunRecord &run)
{
    if (song.isNull())
        return;
    CConfigElement element = song.appendElement(RUN_TAG);
    element.setAttribute(QStringLiteral("date"), run.when.toString(DATE_FORMAT));
    element.setAttribute(QStringLiteral("mode"), modeName(run.mode));
    element.setAttribute(QStringLiteral("hand"), handName(run.hand));
    element.setAttribute(QStringLiteral("speed"), run.speed);
    element.setAttribute(QStringLiteral("accuracy"), run.accuracy);
    element.setAttribute(QStringLiteral("time"), run.ms);
    // -1 means unknown. Leaving the attribute out makes readRun arrive at -1 again.
    if (run.notesRight >= 0)
        element.setAttribute(QStringLiteral("notesRight"), run.notesRight);
    const int hands[] = {HAND_RIGHT, HAND_LEFT};
    for (int hand : hands) {
        if (!run.handPlayed(hand))
            continue;
        const CHandCounts &counts = run.counts.hand(hand);
        CConfigElement child = element.appendElement(COUNTS_TAG);
        child.setAttribute(QStringLiteral("hand"), handName(hand));
        child.setAttribute(QStringLiteral("right"), counts.right);
        child.setAttribute(QStringLiteral("wrong"), counts.wrong);
        child.setAttribute(QStringLiteral("late"), counts.late);
        child.setAttribute(QStringLiteral("missed"), counts.missed);
    }

    // Oldest first: count from the newest back and drop what lies beyond the limit.
    const QString hand = handName(run.hand);
    int kept = 0;
    for (CConfigElement old = song.lastChildElement(RUN_TAG); !old.isNull();) {
        // Fetched before old may be removed, since the walk goes on from it.
        const CConfigElement before = old.previousSiblingElement(RUN_TAG);
        // kept rises only for runs of this hand, whatever their mode, and the run just added is
        // the first counted. With a limit of 3, the fourth from the end and those before it would
        // go.
        if (old.attribute(QStringLiteral("hand")) == hand && ++kept > MAX_RUNS_PER_HAND)
            song.removeChild(old);
        old = before;
    }
}

// The latest earlier run of the same kind as the last one. The pointer leads into runs and holds
// only as long as that vector is left unchanged.
const CRunRecord *CSongHistory::previous(const QVector<CRunRecord> &runs)
{
    if (runs.isEmpty())
        return nullptr;
    const CRunRecord &last = runs.last();
    // Starts just before the last run. With a single run i begins at -1 and the result is nullptr.
    for (int i = runs.size() - 2; i >= 0; i--) {
        if (runs[i].sameKind(last))
            return &runs[i];
    }
    return nullptr;
}

// Looks among the runs of the last one's kind, with the last itself in the comparison. The pointer
// leads into runs, as in previous.
const CRunRecord *CSongHistory::best(const QVector<CRunRecord> &runs)
{
    if (runs.isEmpty())
        return nullptr;
    const CRunRecord &last = runs.last();
    const CRunRecord *found = nullptr;
    for (int i = 0; i < runs.size(); i++) {
        const CRunRecord &run = runs[i];
        if (!run.sameKind(last))
            continue;
        // Higher accuracy wins, then fewer faults: 92 with 3 faults beats 92 with 5. Both tests
        // are strict, so of equal runs the earliest stays.
        if (!found || run.accuracy > found->accuracy ||
            (run.accuracy == found->accuracy && faults(run) < faults(*found)))
            found = &run;
    }
    return found;
}
