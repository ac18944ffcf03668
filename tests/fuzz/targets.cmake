# One libFuzzer target per parser of outside input; both build trees read this list.
set(VESK_FUZZ_TARGETS
  flac_stream flac_metadata info_string playlist_text cipher service_answer account_answer
  range_head track_server property_list preferences_file log_buffer_file page_message play_session)
