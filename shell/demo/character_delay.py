#!/usr/bin/env python3
"""How long after its end each character reached the program's text pane.

    character_delay.py CLEAN.wav WPM START_MS WATCH.txt PANE.txt

CLEAN.wav is the keyed text without noise, from which each character's end
is found (the end of its last mark); START_MS is when the recording began to
play (milliseconds since 1970); WATCH.txt is what `keylark_probe watch`
printed meanwhile ("MS LENGTH" at each change of the pane's length, the
length counting CR LF as two); PANE.txt is the pane's text at the end, as
`keylark_probe pane` prints it (LF only). The pane's characters after its
first line are taken one for one as the keyed characters, so the caller
checks first that its words are the keyed words. Prints the delays.
"""
import statistics
import sys
import wave


def character_ends(path, wpm):
    """Seconds from the start of the file to the end of each character."""
    with wave.open(path) as w:
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
    samples = [int.from_bytes(frames[i:i + 2], "little", signed=True)
               for i in range(0, len(frames), 2)]
    # A mark: the tone stands above a tenth of full scale within a few of its cycles.
    hold = rate // 200
    marks = []
    start = None
    last_loud = -hold - 1
    for i, s in enumerate(samples):
        if abs(s) > 3277:
            if start is None:
                start = i
            last_loud = i
        elif start is not None and i - last_loud > hold:
            marks.append((start, last_loud + 1))
            start = None
    if start is not None:
        marks.append((start, last_loud + 1))
    # A gap of two dots or more ends a character.
    dot = 1.2 / wpm * rate
    ends = []
    for (_, end), following in zip(marks, marks[1:] + [None]):
        if following is None or following[0] - end >= 2 * dot:
            ends.append(end / rate)
    return ends


def arrivals(watch_path):
    changes = []
    with open(watch_path) as f:
        for line in f:
            ms, length = line.split()
            changes.append((int(ms), int(length)))
    return changes


def main(clean, wpm, start_ms, watch_path, pane_path):
    ends = character_ends(clean, float(wpm))
    start_ms = int(start_ms)
    changes = arrivals(watch_path)
    with open(pane_path, encoding="utf-8") as f:
        pane = f.read()
    first_line = pane.index("\n") + 1
    delays = []
    for at, c in enumerate(pane):
        if at < first_line or c.isspace():
            continue
        # The pane's own length counts each line break twice (CR LF).
        index = at + pane.count("\n", 0, at)
        shown = next((ms for ms, length in changes if length > index), None)
        if shown is None or len(delays) == len(ends):
            break
        delays.append((shown - start_ms) / 1000.0 - ends[len(delays)])
    if len(delays) != len(ends):
        print(f"character_delay.py: {len(delays)} characters in the pane, {len(ends)} keyed",
              file=sys.stderr)
        return 1
    worst = max(range(len(delays)), key=lambda k: delays[k])
    later = delays[1:]
    print(f"delay from a character's end to the pane, {len(delays)} characters: "
          f"median {statistics.median(delays):.2f} s, worst {delays[worst]:.2f} s "
          f"(character {worst + 1}), worst after the first {max(later):.2f} s")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
