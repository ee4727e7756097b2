# The folders of the Windows build, lowest first: the framing core, the platform layer with its
# Windows backend (platform/windows/), the USB layer above it with the ports on a device
# (port/device/, port/usb/), the progress interface, the image with its checks, the carried image
# with the program's resource script, the window's layout and pictures, the message sets with
# their clients, the virtual instrument: its protocol core, its bus in the bus's Windows form
# (sim/bus/windows/: named pipes), the arc4-instrument program with its tests' launcher
# (sim/program/) and the loop-back to a host's port (sim/loopback/), through sim/'s own list; the
# update engine, the updater lock (app/lock/), the application shell with the updater's window
# (app/), and the programs with their tests (programs/: the window program arc4-update.exe and
# the terminal update).
#
# Left out: the benchmarks (bench/), which the Windows build does not need; sim/usbfs/, which is
# umockdev's; sim/gadget/, a device of the Linux kernel's gadget framework; fuzz/, which needs
# clang's libFuzzer.
add_subdirectory(port)
add_subdirectory(platform)
add_subdirectory(usb)
add_subdirectory(progress)
add_subdirectory(image)
add_subdirectory(resources)
add_subdirectory(resources/window)
add_subdirectory(protocol/ctrl)
add_subdirectory(protocol/ui)
add_subdirectory(protocol/it)
add_subdirectory(sim)
add_subdirectory(engine)
add_subdirectory(app/lock)
add_subdirectory(app)
add_subdirectory(programs)
