# Main window: one of its tests plays a lesson streamed from `quillon serve` on a free loopback
# port, with sound into the PulseAudio server that scripts/test starts.
if(TEST window_window)
  set_property(TEST window_window APPEND PROPERTY LABELS "gui;sound;network")
endif()
# Interruptions: the real window on the X server (the video surface needs a real GL context),
# lessons streamed and played with sound, and `quillon serve` at the player's built-in server
# port, so it never runs beside other tests that serve there.
if(TEST window_interruptions)
  set_tests_properties(window_interruptions PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
    RESOURCE_LOCK quillon_api_port)
  set_property(TEST window_interruptions APPEND PROPERTY LABELS "gui;x11;sound;network")
endif()
# The A-B repeat: the real window on the X server, a lesson streamed from `quillon serve` on a
# free loopback port and played with sound.
if(TEST window_repeat)
  set_tests_properties(window_repeat PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  set_property(TEST window_repeat APPEND PROPERTY LABELS "gui;x11;sound;network")
endif()

# The learner's progress: lessons play from complete cache files with sound. One case opens a
# course from the courses list, whose request goes to the player's built-in server port and must
# find nobody there, so it never runs beside tests that serve there.
if(TEST window_progress)
  set_tests_properties(window_progress PROPERTIES RESOURCE_LOCK quillon_api_port)
  set_property(TEST window_progress APPEND PROPERTY LABELS "gui;sound;network")
endif()
# Pauses that hold: a lesson streamed from `quillon serve` on a free loopback port (with its
# fault plans) and played with sound.
if(TEST window_pause)
  set_property(TEST window_pause APPEND PROPERTY LABELS "gui;sound;network")
endif()
# Checkpoints: the window in child processes killed while a lesson plays and while it starts;
# the lesson streams from `quillon serve` at the player's built-in server address, where the
# children's upload queue posts, so it never runs beside other tests that serve there.
if(TEST window_checkpoints)
  set_tests_properties(window_checkpoints PROPERTIES RESOURCE_LOCK quillon_api_port)
  set_property(TEST window_checkpoints APPEND PROPERTY LABELS "gui;sound;network")
endif()
# The orderly end on SIGTERM and SIGHUP: the real window in a child process plays a lesson
# streamed from `quillon serve` with sound; the server listens at the player's built-in server
# port, where the window posts its reports, so it never runs beside other tests that serve
# there.
if(TEST window_ending)
  set_tests_properties(window_ending PROPERTIES RESOURCE_LOCK quillon_api_port)
  set_property(TEST window_ending APPEND PROPERTY LABELS "gui;sound;network")
endif()
# The machine about to sleep: a private system bus (dbus-daemon) and a lesson streamed from
# `quillon serve` on a free loopback port, played with sound.
if(TEST window_sleep)
  set_property(TEST window_sleep APPEND PROPERTY LABELS "gui;sound;network")
endif()

# Captions as text (the transcript, the course page's caption search, a note's start): lessons
# played with sound in the real window on the X server; caption files are fetched from
# `quillon serve` at the player's built-in server port.
if(TEST window_captext)
  set_tests_properties(window_captext PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
                       RESOURCE_LOCK quillon_api_port)
  set_property(TEST window_captext APPEND PROPERTY LABELS "gui;x11;sound;network")
endif()

# The position slider's preview: the real window on the X server (screen pixels and the real
# pointer), a lesson made by `quillon course make` and streamed from `quillon serve` at the
# player's built-in server port (its sheet is fetched there), played with sound.
if(TEST window_previews)
  set_tests_properties(window_previews PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
                       RESOURCE_LOCK quillon_api_port)
  set_property(TEST window_previews APPEND PROPERTY LABELS "gui;x11;sound;network")
endif()

# The player's keys: notes on the slider and the note and chapter keys, the speed per course,
# changed keys and the keys overlay; lessons play from complete cache files with sound in the
# real window on the X server.
if(TEST window_keys)
  set_tests_properties(window_keys PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  set_property(TEST window_keys APPEND PROPERTY LABELS "gui;x11;sound")
endif()

# The lesson's sound settings: the real window on the X server, lessons streamed from
# `quillon serve` on a free loopback port and played into the test's private PulseAudio server,
# whose null sink's monitor it records.
if(TEST window_sound)
  set_tests_properties(window_sound PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  set_property(TEST window_sound APPEND PROPERTY LABELS "gui;x11;sound;network")
endif()
