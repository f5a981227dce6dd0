#!/usr/bin/python3
"""A second terminal emulator for the end-to-end tests: pyte.

usage: pyte_session.py WIDTH HEIGHT READY SCREEN [--live] [--resize W H] -- PROGRAM [ARG...]

Runs PROGRAM in a pseudo-terminal of WIDTH x HEIGHT whose every output byte goes to a pyte screen,
which answers cursor position requests as a terminal does. Once the file READY exists, the
terminal is resized to W x H if asked (the program gets SIGWINCH), and with --live, once the
program has written nothing for half a second, the screen is written to SCREEN.live as it is then.
Then the program is sent SIGTERM and its output read to the end; then the screen is written to SCREEN:
"size W H", "cursor X Y" (from 1), "status S" (the exit status, 128 + a signal), then one line
"cell X Y CODE_POINT FG BG BLINK" per cell, row by row. Colours are numbered as SGR numbers less
30 (foreground) or 40 (background), 8-15 for the bright ones, -1 for the default.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

import pyte
from pyte import graphics

# pyte 0.8 names the bright colours like the normal ones and knows no blink; these keep both.
NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]
BRIGHT_FG = {90 + i: "bright" + n for i, n in enumerate(NAMES)}
BRIGHT_BG = {100 + i: "bright" + n for i, n in enumerate(NAMES)}


class Screen(pyte.Screen):
    def __init__(self, columns, lines, reply):
        self.reply = reply
        super().__init__(columns, lines)
        self.blink = False

    def write_process_input(self, data):
        self.reply(data.encode())

    def select_graphic_rendition(self, *attrs):
        super().select_graphic_rendition(*attrs)
        fg = bg = None
        for a in attrs or (0,):
            if a == 0:
                self.blink = False
            elif a == 5:
                self.blink = True
            elif a == 25:
                self.blink = False
            if a in BRIGHT_FG:
                fg = BRIGHT_FG[a]
            if a in BRIGHT_BG:
                bg = BRIGHT_BG[a]
        change = {"bold": self.blink}  # bold stands for blink: nothing here asks for bold
        if fg:
            change["fg"] = fg
        if bg:
            change["bg"] = bg
        self.cursor.attrs = self.cursor.attrs._replace(**change)


def colour(name):
    if name == "default":
        return -1
    bright = name.startswith("bright")
    return NAMES.index(name[6:] if bright else name) + (8 if bright else 0)


def write_screen(screen, path, code):
    with open(path + ".tmp", "w") as f:
        f.write(f"size {screen.columns} {screen.lines}\n")
        f.write(f"cursor {screen.cursor.x + 1} {screen.cursor.y + 1}\n")
        f.write(f"status {code}\n")
        for y in range(screen.lines):
            for x in range(screen.columns):
                c = screen.buffer[y][x]
                blink = 1 if c.bold else 0
                f.write(f"cell {x + 1} {y + 1} {ord(c.data or ' ')} {colour(c.fg)} "
                        f"{colour(c.bg)} {blink}\n")
    os.rename(path + ".tmp", path)


def feed_until_quiet(fd, stream, first_wait=0.5):
    """Feeds the program's output to the screen until it has written nothing for half a second,
    waiting first_wait seconds for its first byte."""
    wait = first_wait
    while select.select([fd], [], [], wait)[0]:
        wait = 0.5
        try:
            data = os.read(fd, 65536)
        except OSError:
            return
        if not data:
            return
        stream.feed(data)


def main():
    width, height, ready, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    options = sys.argv[5:sys.argv.index("--")]
    command = sys.argv[sys.argv.index("--") + 1:]
    live = "--live" in options
    resize = None
    if "--resize" in options:
        at = options.index("--resize")
        resize = int(options[at + 1]), int(options[at + 2])
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        os.execv(command[0], command)

    screen = Screen(width, height, lambda data: os.write(fd, data))
    stream = pyte.ByteStream(screen)
    deadline = time.monotonic() + 60
    stopped = False
    while True:
        if not stopped and os.path.exists(ready):
            if resize or live:
                feed_until_quiet(fd, stream)
            if resize:
                screen.resize(resize[1], resize[0])
                fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", resize[1], resize[0], 0, 0))
                feed_until_quiet(fd, stream, first_wait=10)
            if live:
                write_screen(screen, out + ".live", 0)
            os.kill(pid, signal.SIGTERM)
            stopped = True
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            break
        readable, _, _ = select.select([fd], [], [], 0.05)
        if not readable:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:  # the program has ended and closed the terminal
            break
        if not data:
            break
        stream.feed(data)
    _, status = os.waitpid(pid, 0)
    code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)

    write_screen(screen, out, code)


if __name__ == "__main__":
    main()
