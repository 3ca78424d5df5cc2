#!/usr/bin/python3
"""A stand-in org.freedesktop.FileManager1 on the session bus: appends one line per call to LOG,
"Method<TAB>startup_id<TAB>uri uri ...", and prints "ready" once it owns the name."""

import sys

from gi.repository import Gio, GLib

METHOD = '<method name="%s"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>'
XML = (
    '<node><interface name="org.freedesktop.FileManager1">'
    + "".join(METHOD % m for m in ("ShowFolders", "ShowItems", "ShowItemProperties"))
    + "</interface></node>"
)


def main():
    log = sys.argv[1]
    iface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    loop = GLib.MainLoop()

    def on_call(conn, sender, path, iface_name, method, params, invocation):
        uris, startup_id = params.unpack()
        with open(log, "a", encoding="utf-8") as f:
            f.write(f"{method}\t{startup_id}\t{' '.join(uris)}\n")
        invocation.return_value(None)

    def on_bus(conn, name):
        conn.register_object("/org/freedesktop/FileManager1", iface, on_call, None, None)

    Gio.bus_own_name(
        Gio.BusType.SESSION,
        "org.freedesktop.FileManager1",
        Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
        on_bus,
        lambda c, n: print("ready", flush=True),
        lambda c, n: loop.quit(),
    )
    loop.run()


if __name__ == "__main__":
    main()
