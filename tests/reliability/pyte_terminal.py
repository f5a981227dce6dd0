"""A terminal for one program run, made of the pyte emulator: the program runs on a pseudo-terminal,
pyte draws its output and answers its cursor position queries. With --wide, East Asian ambiguous-width characters (Cyrillic letters among
them) are drawn two columns wide, as in xterm -cjk_width. The keys are typed before the program
starts (the last of them should end it); when it has ended, the screen is written to the dump:
one line "cursor X Y", then one line per cell "X Y CODEPOINT FG" (CODEPOINT -1 for the stub after a
wide character; X and Y from 1).

usage: pyte_terminal.py [--wide] COLUMNS ROWS KEYS_FILE DUMP_FILE PROGRAM [ARG...]
"""

import fcntl
import os
import struct
import sys
import termios
import time
import unicodedata

import pyte
import pyte.screens


def main(argv):
    wide = argv[:1] == ["--wide"]
    if wide:
        argv = argv[1:]
        narrow_width = pyte.screens.wcwidth
        pyte.screens.wcwidth = lambda c: (
            2 if unicodedata.east_asian_width(c) == "A" else narrow_width(c))
    columns, rows = int(argv[0]), int(argv[1])
    with open(argv[2], "rb") as f:
        keys = f.read()
    dump, program = argv[3], argv[4:]

    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.execvp(program[0], program)
    os.close(slave)

    screen = pyte.Screen(columns, rows)
    screen.write_process_input = lambda text: os.write(master, text.encode())
    stream = pyte.ByteStream(screen)
    # Type-ahead once echo is off, so that the line discipline does not echo it.
    deadline = time.monotonic() + 10
    while termios.tcgetattr(master)[3] & termios.ECHO and time.monotonic() < deadline:
        time.sleep(0.001)
    os.write(master, keys)
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:
            break
        if not data:
            break
        stream.feed(data)
    os.waitpid(pid, 0)

    with open(dump, "w") as out:
        out.write("cursor %d %d\n" % (screen.cursor.x + 1, screen.cursor.y + 1))
        for y in range(rows):
            for x in range(columns):
                cell = screen.buffer[y][x]
                code = ord(cell.data) if cell.data else -1
                out.write("%d %d %d %s\n" % (x + 1, y + 1, code, cell.fg))


if __name__ == "__main__":
    main(sys.argv[1:])
