# Main window: one of its tests plays a lesson streamed from `quillon serve` on a free loopback
# port, with sound into the PulseAudio server that scripts/test starts.
if(TEST window_window)
  set_property(TEST window_window APPEND PROPERTY LABELS "gui;sound;network")
endif()
