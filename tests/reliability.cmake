# Faults survived and bad input refused across the parts: kills while streaming, downloading
# and queueing uploads, stops (what a sleep and wake look like to the process) while playing and
# downloading, a disk filling up under both downloaders (a tmpfs in a private mount namespace:
# root, or the tests skip), stock nginx as a content host, corrupt database files at start-up.
# `quillon play` plays sound (a PulseAudio server) and fetches over loopback; the kill moments
# are seeded (QUILLON_KILL_SEED, QUILLON_KILLS; docs/reliability.md).
if(TEST reliability_recovery)
  # Its start-up children post the queued uploads of their databases (hundreds of records) to
  # the player's built-in server address: never while another test serves there.
  set_tests_properties(reliability_recovery PROPERTIES TIMEOUT 900 LABELS "sound;network"
    RESOURCE_LOCK quillon_api_port)
endif()
# The database made unwritable under the running window (a read-only remount, a full tmpfs):
# the test enters mount and network namespaces of its own and shows the real window and its
# dialog on the X server.
if(TEST reliability_diskfaults)
  set_tests_properties(reliability_diskfaults PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  set_property(TEST reliability_diskfaults APPEND PROPERTY LABELS "gui;x11")
endif()
