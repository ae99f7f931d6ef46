#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: OUT/smf (MIDI files), OUT/song (four
choice bytes, then a MIDI file) and OUT/settings (a book's kv.cfg, "\\n%%\\n", a
Keyvane.ini) and OUT/musicxml (scores and a compressed container). The demo songbook, the
MusicXML test scores, and small files made here that hold every kind of event and header
the reader knows, and every element and key of the settings."""
import os
import struct
import sys
import zipfile
import io


def var_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events, chunk_id=b"MTrk"):
    body = b"".join(var_length(delta) + data for delta, data in events)
    return chunk_id + struct.pack(">I", len(body)) + body


def song(tracks, division=96, fmt=1, count=None):
    header = struct.pack(">IHHH", 6, fmt, len(tracks) if count is None else count, division)
    return b"MThd" + header + b"".join(tracks)


END = (0, b"\xff\x2f\x00")


def conductor(name=b"Seed"):
    return track([(0, b"\xff\x03" + var_length(len(name)) + name),
                  (0, b"\xff\x51\x03\x07\xa1\x20"),
                  (0, b"\xff\x58\x04\x04\x02\x18\x08"),
                  (0, b"\xff\x59\x02\x01\x00"),
                  (1920, b"\xff\x58\x04\x03\x02\x18\x08"),
                  END])


def notes(channel, count=16, running=True, step=96):
    events = []
    for i in range(count):
        status = b"" if running and i > 0 else bytes([0x90 | channel])
        events.append((0 if i % 2 else step, status + bytes([48 + (i * 5) % 36, 0 if i % 2 else 80])))
    return events


def seeds():
    yield "two-hands", song([conductor(), track(notes(0) + [END]), track(notes(1) + [END])])
    yield "every-channel-event", song([track([
        (0, b"\xc0\x05"), (0, b"\xb0\x07\x64"), (0, b"\xe0\x00\x40"), (0, b"\xd0\x30"),
        (0, b"\xa0\x3c\x20"), (0, b"\x90\x3c\x50"), (48, b"\x80\x3c\x40"), END])])
    yield "meta-and-sysex", song([track([
        (0, b"\xff\x00\x02\x00\x01"), (0, b"\xff\x01\x04text"), (0, b"\xff\x02\x01c"),
        (0, b"\xff\x04\x05piano"), (0, b"\xff\x05\x02la"), (0, b"\xff\x06\x01m"),
        (0, b"\xff\x07\x01q"), (0, b"\xff\x20\x01\x00"), (0, b"\xff\x21\x01\x00"),
        (0, b"\xff\x54\x05\x00\x00\x00\x00\x00"), (0, b"\xff\x7f\x03\x00\x00\x41"),
        (0, b"\xf0\x05\x7e\x7f\x09\x01\xf7"), (0, b"\xf7\x02\x01\x02"),
        (0, b"\x91\x40\x40"), (10, b"\x40\x00"), END])])
    yield "smpte-25x40", song([conductor(), track(notes(0) + [END])], division=0xE728)
    yield "smpte-29x100", song([track(notes(2) + [END])], division=0xE364)
    yield "large-ppqn", song([conductor(), track(notes(0, step=30000) + [END])], division=0x7FFF)
    yield "forty-tracks", song([track(notes(i % 16, 4) + [END]) for i in range(40)])
    yield "other-chunk", song([track(notes(0) + [END]), track([(0, b"\x90\x3c\x40")], b"XFIH"),
                               track(notes(1) + [END])], count=2)
    yield "cut-track", song([conductor(), track(notes(0))[:-3]])
    yield "long-deltas", song([track([(0x0FFFFFFF, b"\x90\x3c\x40"), (0x0FFFFFFF, b"\x80\x3c\x40"), END])])
    yield "format-0", song([track([(0, b"\xff\x51\x03\x07\xa1\x20")] + notes(0) + notes(9, 8) + [END])], fmt=0)


RUN = (b'<run date="2026-12-25T14:03:10" mode="follow" hand="%s" speed="90" accuracy="84" time="63500">'
       b'<counts hand="right" right="40" wrong="2" late="3" missed="1"/>'
       b'<counts hand="left" right="21" wrong="0" late="1" missed="0"/></run>')

INI = (b"[General]\nCurrentSong=/books/Classics/minuet.mid\n\n[Keyboard]\nRightSound=1\n"
       b"WrongSound=7\nlowestNote=21\nhighestNote=108\n\n[midi]\ninput=None (PC Keyboard)\n"
       b"latency=40\noutput=Keyvane Synthesizer\n\n[score]\nnoteNames=true\nstopPointMode=1\n\n"
       b"[window]\npos=@Point(25 25)\nsize=@Size(800 600)\n\n[file]\n"
       b"recentSongs=/books/Classics/minuet.mid, /books/Folk/air.kar\n")


def settings_seeds():
    book = (b"<!--Keyvane Configuration file-->\n<keyvane>\n<book name=\"Classics\" lastsong=\"minuet.mid\">"
            b"<song name=\"minuet.mid\" hand=\"right\"><hand name=\"both\" speed=\"100\"/>"
            b"<hand name=\"right\" speed=\"76\"/>" + RUN % b"both" + RUN % b"right" + b"</song>"
            b"<song name=\"gavotte.kar\" hand=\"both\"/></book>\n</keyvane>\n")
    yield "book-and-settings", book + b"\n%%\n" + INI
    yield "book-only", book
    yield "duplicates", (b"<keyvane><book lastsong=\"a.mid\"><song name=\"a.mid\">" + RUN % b"left" +
                         b"</song></book><note keep=\"me\">text &amp; more<!-- a note --></note>"
                         b"<book><song name=\"a.mid\" hand=\"left\">" + RUN % b"left" +
                         b"<hand name=\"left\" speed=\"60\"/></song></book></keyvane>\n%%\n[midi]\nlatency=5000\n")
    yield "damaged-settings", b"<keyvane/>\n%%\n" + INI[:60] + b"\x00\x00\x13" + INI[60:]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "fuzz-corpus"
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    smf_dir = os.path.join(out, "smf")
    song_dir = os.path.join(out, "song")
    os.makedirs(smf_dir, exist_ok=True)
    os.makedirs(song_dir, exist_ok=True)
    files = list(seeds())
    music = os.path.join(root, "music")
    for folder, _, names in sorted(os.walk(music)):
        for name in sorted(names):
            if name.endswith(".mid"):
                with open(os.path.join(folder, name), "rb") as f:
                    files.append(("music-" + name[:-4].replace(" ", "-"), f.read()))
    # Start bar, mode and hand, the pianist's notes, tick length.
    choices = [bytes([0, 1, 0x35, 11]), bytes([3, 0, 0xff, 11]), bytes([2, 5, 0x0f, 3]), bytes([7, 2, 0x81, 39])]
    for i, (name, data) in enumerate(files):
        with open(os.path.join(smf_dir, name + ".mid"), "wb") as f:
            f.write(data)
        with open(os.path.join(song_dir, name + ".in"), "wb") as f:
            f.write(choices[i % len(choices)] + data)
    settings_dir = os.path.join(out, "settings")
    os.makedirs(settings_dir, exist_ok=True)
    for name, data in settings_seeds():
        with open(os.path.join(settings_dir, name + ".in"), "wb") as f:
            f.write(data)
    print(f"{len(files)} seeds in {smf_dir} and {song_dir}, settings seeds in {settings_dir}")
    musicxml_seeds(out, os.path.join(root, "tests", "data", "musicxml"))


def musicxml_seeds(out, scores):
    xml_dir = os.path.join(out, "musicxml")
    os.makedirs(xml_dir, exist_ok=True)
    names = sorted(n for n in os.listdir(scores) if n.endswith(".musicxml"))
    for name in names:
        with open(os.path.join(scores, name), "rb") as f:
            data = f.read()
        with open(os.path.join(xml_dir, name), "wb") as f:
            f.write(data)
    # One container, deflated, that names its root file.
    with open(os.path.join(scores, names[0]), "rb") as f:
        first = f.read()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("META-INF/container.xml",
                         '<?xml version="1.0"?><container><rootfiles><rootfile full-path="s.musicxml"/>'
                         '</rootfiles></container>')
        archive.writestr("s.musicxml", first)
    with open(os.path.join(xml_dir, "container.mxl"), "wb") as f:
        f.write(buffer.getvalue())
    print(f"{len(names) + 1} seeds in {xml_dir}")


if __name__ == "__main__":
    main()
