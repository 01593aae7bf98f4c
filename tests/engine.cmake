# Media engine: tests that play sound need a PulseAudio server (scripts/test starts one with a
# null sink); the OpenGL surface test needs an X display with GL (Xvfb + Mesa), so it runs on
# xcb instead of the offscreen platform. The engine tests make their own media with ffmpeg.
foreach(t media_decoder media_decoder_stream media_player media_audio media_sound_server)
  if(TEST ${t})
    set_property(TEST ${t} APPEND PROPERTY LABELS sound)
  endif()
endforeach()
foreach(t media_downloader media_decoder_stream)
  if(TEST ${t})
    set_property(TEST ${t} APPEND PROPERTY LABELS network)
  endif()
endforeach()
if(TEST gui_surfaces_gl)
  set_tests_properties(gui_surfaces_gl PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "gui;x11")
endif()
if(TEST gui_surfaces)
  set_property(TEST gui_surfaces APPEND PROPERTY LABELS gui)
endif()
# Start-up starts the player on the X display to see what the platform loads for its window.
if(TEST app_startup)
  set_property(TEST app_startup APPEND PROPERTY LABELS "gui;x11")
endif()
# `quillon play` with captions plays its lessons with sound.
if(TEST media_play_captions)
  set_property(TEST media_play_captions APPEND PROPERTY LABELS sound)
endif()
# The caption renderer draws with libass into images (offscreen platform).
if(TEST gui_captions)
  set_property(TEST gui_captions APPEND PROPERTY LABELS gui)
endif()
