# How long the test programs run in the sanitizer build (seconds on a loaded
# 8-core machine), so that CTest starts the longest first, and the programs
# split into gtest shards so that no single process holds the suite's end.
# Refresh the figures from a run's "Test #N: name ... Passed S sec" lines
# when a program's time changes much.
set(CORVANE_TEST_SHARDS_test_http 2)
set(CORVANE_TEST_SHARDS_test_browserview 2)
set(CORVANE_TEST_SHARDS_test_favorites 2)
set(CORVANE_TEST_SHARDS_test_settingsscreen 2)
set(CORVANE_TEST_SHARDS_test_favoritescreens 2)
set(CORVANE_TEST_SHARDS_test_images 2)
set(CORVANE_TEST_SHARDS_test_advancedsettings 2)
set(CORVANE_TEST_SHARDS_test_journeys 6)
foreach(entry
    test_http=180 test_browserview=130 test_security=90 test_graphics=110 test_crypto_pk=45 test_images=120
    test_toolkit=80 test_framebars=65 test_host=150 test_browserinput=60 test_scrap=60 test_controls=60
    test_commands=55 test_windows=90 test_findbar=55 test_viewport=65 test_titlebar=55 test_heap=50
    test_headerbar=50 test_downloads=50 test_core=95 test_cache=45 test_overlay_view=45 test_favorites=120
    test_webview=55 test_favicons=40 test_certscreens=40
    test_feedscreens=70 test_feedlists=70 test_winscreens=75
    test_settingsscreen=90 test_favoritescreens=110 test_historyscreens=50 test_fonts=40 test_auth=35
    test_advancedsettings=130 test_journeys=700)
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 program)
  list(GET pair 1 seconds)
  set(CORVANE_TEST_COST_${program} ${seconds})
endforeach()
