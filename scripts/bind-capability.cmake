# Runs at install time, after Parlavox is in place: gives the installed chat
# the file capability to bind privileged ports, so that an ordinary user's
# chat can listen on port 23. Without it the chat marks itself open, bind
# fails in silence, and every message sent to it is lost.
#
# Set by the install rule before this runs: PARLAVOX_BIND_CAPABILITY (the
# option) and PARLAVOX_INSTALLED (the program, relative to the prefix unless
# absolute).

string(CONCAT unprivileged_ports
    "let ordinary programs bind port 23, in each network namespace the chat runs in: "
    "sysctl -w net.ipv4.ip_unprivileged_port_start=23 (kept across boots by a file in /etc/sysctl.d/). "
    "That opens ports 23 to 1023 to every local program.")
string(CONCAT alternative "Where file capabilities cannot be had, configure with -DPARLAVOX_BIND_CAPABILITY=OFF and "
    "${unprivileged_ports}")

if(IS_ABSOLUTE "${PARLAVOX_INSTALLED}")
    set(program "${PARLAVOX_INSTALLED}")
else()
    set(program "${CMAKE_INSTALL_PREFIX}/${PARLAVOX_INSTALLED}")
endif()

if(NOT PARLAVOX_BIND_CAPABILITY)
    message(WARNING "Parlavox is installed without the capability to listen on port 23 "
                    "(PARLAVOX_BIND_CAPABILITY is OFF): an ordinary user's chat receives nothing unless you "
                    "${unprivileged_ports}")
    return()
endif()

# A staged install is packed elsewhere, and archives drop extended
# attributes: the capability belongs where the files finally land.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(WARNING "Staged install (DESTDIR): Parlavox gets no capability here. Set it where the files land, "
                    "e.g. in the package's postinst: setcap cap_net_bind_service=+ep ${program}")
    return()
endif()

find_program(SETCAP setcap PATHS /usr/sbin /sbin NO_CACHE)
find_program(GETCAP getcap PATHS /usr/sbin /sbin NO_CACHE)
if(NOT SETCAP OR NOT GETCAP)
    message(FATAL_ERROR "setcap and getcap are needed to let Parlavox listen on port 23 "
                        "(Debian: apt-get install libcap2-bin). ${alternative}")
endif()

execute_process(COMMAND "${SETCAP}" cap_net_bind_service=+ep "${program}"
                RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
if(NOT status EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "Cannot give ${program} the capability to listen on port 23: ${error}\n"
                        "setcap needs root (the capability CAP_SETFCAP) and a file system that keeps extended "
                        "attributes. ${alternative}")
endif()

# Read it back: some file systems accept the attribute and keep nothing.
execute_process(COMMAND "${GETCAP}" "${program}" OUTPUT_VARIABLE granted ERROR_QUIET)
if(NOT granted MATCHES "cap_net_bind_service[=+]ep")
    message(FATAL_ERROR "The file system under ${program} did not keep its capability "
                        "(getcap shows '${granted}'). ${alternative}")
endif()

# On a file system mounted nosuid the kernel ignores file capabilities.
find_program(FINDMNT findmnt NO_CACHE)
if(FINDMNT)
    execute_process(COMMAND "${FINDMNT}" --noheadings --output OPTIONS --target "${program}"
                    OUTPUT_VARIABLE options ERROR_QUIET)
    if(options MATCHES "(^|,)nosuid(,|\n|$)")
        message(FATAL_ERROR "${program} lies on a file system mounted nosuid, where the kernel ignores its "
                            "capability to listen on port 23. Install to another prefix. ${alternative}")
    endif()
endif()

message(STATUS "Capability cap_net_bind_service: ${program}")
