#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the piano pieces among LilyPond's documented examples (Debian's lilypond and
# lilypond-doc-html) to MIDI, one track per staff, into this folder: each staff on a
# channel of its own, and in one-channel/ every staff of an instrument on one channel.
# The two tracks of the piano's staves are named for the staff where LilyPond leaves them
# unnamed ("upper staff", "lower staff"): the score's staves are the hands.
#   bash tests/data/midi/lilypond/render.sh
set -euo pipefail

docs=/usr/share/doc/lilypond/html/Documentation
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$docs" ] && command -v lilypond >/dev/null || {
    echo "needs the Debian packages lilypond and lilypond-doc-html" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every score gets a MIDI output beside its layout. lilypond-book's preamble, which would
# keep to the layout, is left out.
wrapper() {
    cat <<LY
kv-midi = \\midi { \\context { \\Score midiChannelMapping = #'$1 } }
#(set! toplevel-score-handler
  (let ((old toplevel-score-handler))
    (lambda (score) (ly:score-add-output-def! score kv-midi) (old score))))
#(set! toplevel-music-handler
  (lambda (music)
    (let ((score (ly:make-score music)))
      (ly:score-add-output-def! score \$defaultlayout)
      (toplevel-score-handler score))))
LY
}

# output name, the example's source file as the documentation names it
pieces=(
    "beethoven_op31_3 snippets/editorial-headword.ly"
    "beethoven_op49_1 snippets/expressive-headword.ly"
    "beethoven_op57 snippets/repeats-headword.ly"
    "beethoven_op81a snippets/rhythms-headword.ly"
    "beethoven_op110 snippets/text-headword.ly"
    "beethoven_op111 snippets/simultaneous-headword.ly"
    "beethoven_pitches snippets/pitches-headword.ly"
    "ravel_sonatine snippets/keyboard-headword.ly"
    "gray_nereides les-nereides.ly"
    "schubert_morgenlied morgenlied.ly"
)

name_staves() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys

data = open(sys.argv[1], 'rb').read()
chunks, at = [], 14
while at < len(data):
    tag, length = struct.unpack('>4sI', data[at:at + 8])
    chunks.append(bytearray(data[at + 8:at + 8 + length]))
    at += 8 + length

def has_notes(track):
    at, status = 0, 0
    while at < len(track):
        while track[at] & 0x80:  # the delta time
            at += 1
        at += 1
        if track[at] == 0xFF or track[at] in (0xF0, 0xF7):
            at += 2 if track[at] == 0xFF else 1
            length = 0
            while True:
                length = (length << 7) | (track[at] & 0x7F)
                at += 1
                if not track[at - 1] & 0x80:
                    break
            at += length
            continue
        if track[at] & 0x80:
            status = track[at]
            at += 1
        if status & 0xF0 == 0x90:
            return True
        at += 1 if status & 0xF0 in (0xC0, 0xD0) else 2
    return False

# The piano's staves are the last two tracks with notes, the upper staff first.
staves = [i for i, track in enumerate(chunks) if has_notes(track)][-2:]
for i, word in zip(staves, (b'upper staff', b'lower staff')):
    if not chunks[i].startswith(b'\x00\xff\x03'):
        chunks[i][0:0] = b'\x00\xff\x03' + bytes([len(word)]) + word
out = bytearray(data[:14])
for track in chunks:
    out += b'MTrk' + struct.pack('>I', len(track)) + track
open(sys.argv[2], 'wb').write(out)
PY
}

mkdir -p "$here/one-channel"
for piece in "${pieces[@]}"; do
    name=${piece%% *}
    source=${piece#* }
    file=$(grep -l -F "\\sourcefilename \"$source\"" "$docs"/*/*.ly | head -1)
    for mapping in staff instrument; do
        out=$here/$name.mid
        [ $mapping = staff ] || out=$here/one-channel/$name.mid
        { wrapper $mapping; grep -v 'lilypond-book-preamble' "$file" |
            sed 's/\\score { \\theScore }/\\score { \\theScore \\kv-midi }/'; } >"$work/$name.ly"
        (cd "$work" && lilypond --loglevel=ERROR -dmidi-extension=mid "$name.ly")
        name_staves "$work/$name.mid" "$out"
    done
    # A piece whose staves keep their channels (instruments of their own) is not kept twice.
    if cmp -s "$here/$name.mid" "$here/one-channel/$name.mid"; then
        rm "$here/one-channel/$name.mid"
    fi
    echo "$name.mid: $file"
done
