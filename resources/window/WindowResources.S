/* The window's layout document, logo and icon, linked into the program as read-only data. The
   build passes the three files' paths. */
    .section .rodata.arc4_window, "a"

    .globl arc4WindowLayout, arc4WindowLayoutEnd
arc4WindowLayout:
    .incbin ARC4_WINDOW_LAYOUT_FILE
arc4WindowLayoutEnd:

    .balign 16
    .globl arc4WindowLogo, arc4WindowLogoEnd
arc4WindowLogo:
    .incbin ARC4_WINDOW_LOGO_FILE
arc4WindowLogoEnd:

    .balign 16
    .globl arc4WindowIcon, arc4WindowIconEnd
arc4WindowIcon:
    .incbin ARC4_WINDOW_ICON_FILE
arc4WindowIconEnd:

#if defined(__ELF__)
    /* Data only: the program's stack need not be executable for it. */
    .section .note.GNU-stack, "", %progbits
#endif
