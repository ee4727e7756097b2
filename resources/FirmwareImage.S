/* The carried firmware image, linked into the program as read-only data. The build generates
   the file and passes its path as ARC4_FIRMWARE_IMAGE_FILE. */
    .section .rodata.arc4_firmware, "a"
    .balign 16
    .globl arc4FirmwareImage
arc4FirmwareImage:
    .incbin ARC4_FIRMWARE_IMAGE_FILE
arc4FirmwareImageEnd:
    .balign 8
    .globl arc4FirmwareImageSize
arc4FirmwareImageSize:
    .8byte arc4FirmwareImageEnd - arc4FirmwareImage

#if defined(__ELF__)
    /* The image is data: the program's stack need not be executable for it. */
    .section .note.GNU-stack, "", %progbits
#endif
