#!/usr/bin/python3
"""A second terminal emulator for the tests: pyte.

usage: pyte_terminal.py [--wide] [--keys FILE] [--ready FILE [--live] [--resize W H]]
                        WIDTH HEIGHT DUMP -- PROGRAM [ARG...]

Runs PROGRAM in a pseudo-terminal of WIDTH x HEIGHT whose every output byte goes to a pyte screen,
which answers cursor position requests as a terminal does. With --wide, East Asian
ambiguous-width characters (Cyrillic letters among them) are drawn two columns wide, as in
xterm -cjk_width.

With --keys, the file's bytes are typed once the program has turned echo off (the last of them
should end it). With --ready, once that file exists: the terminal is resized to W x H if asked
(the program gets SIGWINCH); with --live, once the program has written nothing for half a second,
the screen is written to DUMP.live as it is then; then the program is sent SIGTERM. Either way
its output is read to the end (a program still running after 60 seconds is killed), and the
screen is written to DUMP:
"size W H", "cursor X Y" (from 1), "status S" (the exit status, 128 + a signal), then one line
"cell X Y CODE_POINT FG BG BLINK" per cell, row by row; CODE_POINT is -1 for the stub after a
wide character. Colours are numbered as SGR numbers less 30 (foreground) or 40 (background),
8-15 for the bright ones, -1 for the default.
"""

import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import unicodedata

import pyte
import pyte.screens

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
                code_point = ord(c.data) if c.data else -1
                blink = 1 if c.bold else 0
                f.write(f"cell {x + 1} {y + 1} {code_point} {colour(c.fg)} "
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


def type_keys(fd, keys):
    """Types keys once echo is off, so that the line discipline does not echo them."""
    deadline = time.monotonic() + 10
    while termios.tcgetattr(fd)[3] & termios.ECHO and time.monotonic() < deadline:
        time.sleep(0.001)
    os.write(fd, keys)


def arguments():
    at = sys.argv.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--wide", action="store_true")
    parser.add_argument("--keys")
    parser.add_argument("--ready")
    parser.add_argument("--live", action="store_true")
    parser.add_argument("--resize", nargs=2, type=int)
    parser.add_argument("width", type=int)
    parser.add_argument("height", type=int)
    parser.add_argument("dump")
    args = parser.parse_args(sys.argv[1:at])
    args.command = sys.argv[at + 1:]
    return args


def main():
    args = arguments()
    width, height = args.width, args.height
    if args.wide:
        narrow_width = pyte.screens.wcwidth
        pyte.screens.wcwidth = lambda c: (
            2 if unicodedata.east_asian_width(c) == "A" else narrow_width(c))
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        os.execvp(args.command[0], args.command)

    screen = Screen(width, height, lambda data: os.write(fd, data))
    stream = pyte.ByteStream(screen)
    if args.keys:
        with open(args.keys, "rb") as f:
            type_keys(fd, f.read())
    deadline = time.monotonic() + 60
    stopped = False
    while True:
        if args.ready and not stopped and os.path.exists(args.ready):
            if args.resize or args.live:
                feed_until_quiet(fd, stream)
            if args.resize:
                columns, rows = args.resize
                screen.resize(rows, columns)
                fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                feed_until_quiet(fd, stream, first_wait=10)
            if args.live:
                write_screen(screen, args.dump + ".live", 0)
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

    write_screen(screen, args.dump, code)


if __name__ == "__main__":
    main()
