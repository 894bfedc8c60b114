# Every fuzz target, <name>.cpp in fuzz/, and the modules it links. Included by fuzz/CMakeLists.txt
# (libFuzzer, clang) and by fuzz/replay/ (the sanitizer test tree's corpus replay), each of which
# defines tarnwick_fuzzer(<name> DEPS ...) first.
tarnwick_fuzzer(poll_reply DEPS tarnwick_poller)
tarnwick_fuzzer(print_ir DEPS tarnwick_pdf tarnwick_layout tarnwick_document)
tarnwick_fuzzer(pairing DEPS tarnwick_config)
tarnwick_fuzzer(base64 DEPS tarnwick_config)
tarnwick_fuzzer(escpos DEPS tarnwick_escpos)
tarnwick_fuzzer(image DEPS tarnwick_images)
tarnwick_fuzzer(lpstat DEPS tarnwick_printer_discovery)
tarnwick_fuzzer(wrap DEPS tarnwick_layout)
tarnwick_fuzzer(qr DEPS tarnwick_symbols)
tarnwick_fuzzer(code128 DEPS tarnwick_symbols)
tarnwick_fuzzer(settings DEPS tarnwick_config)
tarnwick_fuzzer(webui_router DEPS tarnwick_webui)
tarnwick_fuzzer(ticket_preview DEPS tarnwick_ticket_preview)
