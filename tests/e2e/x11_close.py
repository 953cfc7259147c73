"""Asks an X window to close the way a window manager's close button does: a WM_DELETE_WINDOW
message (xdotool's own windowclose destroys the window instead, so the program never runs its
close handling). Plain ctypes over libX11, which the X tools already bring."""
import ctypes
import ctypes.util


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("message", _ClientMessage), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33


def close_window(display_name, window):
    """Sends WM_DELETE_WINDOW to the window (an id as xdotool prints it); False when the X
    library or the display cannot be reached."""
    path = ctypes.util.find_library("X11")
    if not path:
        return False
    x = ctypes.CDLL(path)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        return False
    try:
        event = _Event()
        event.message.type = _CLIENT_MESSAGE
        event.message.window = int(window)
        event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.message.format = 32
        event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.message.data[1] = 0  # CurrentTime
        x.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
        x.XFlush(display)
        return True
    finally:
        x.XCloseDisplay(display)
