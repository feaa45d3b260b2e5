# GStreamer's RTSP server on 127.0.0.1 for the RTSP tests: a live audio
# presentation at "/test" (tracks: the first argument, 1 or 2; a live source,
# since a non-live one stalls DESCRIBE). Prints "port N" once it listens,
# then serves until it is killed (the test runs it under a time limit).
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

BRANCH = ("audiotestsrc is-live=true ! audioconvert ! audio/x-raw,rate=8000,channels=1 "
          "! rtpL16pay name=pay%d pt=%d")


def main():
    tracks = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch("( " + " ".join(BRANCH % (i, 96 + i) for i in range(tracks)) + " )")
    factory.set_shared(True)
    server.get_mount_points().add_factory("/test", factory)
    if server.attach(None) == 0:
        sys.exit("the server did not attach")
    print("port %d" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()


main()
