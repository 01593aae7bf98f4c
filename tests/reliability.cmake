# Faults survived and bad input refused across the parts: kills while streaming, downloading
# and queueing uploads, stops (what a sleep and wake look like to the process) while playing and
# downloading, stock nginx as a content host, corrupt database files at start-up.
# `quillon play` plays sound (a PulseAudio server) and fetches over loopback; the kill moments
# are seeded (QUILLON_KILL_SEED, QUILLON_KILLS; docs/reliability.md).
if(TEST reliability_recovery)
  set_tests_properties(reliability_recovery PROPERTIES TIMEOUT 900 LABELS "sound;network")
endif()
