; Waits for a key with the BIOS's blocking read: mode 10h, a magenta page, INT 16h AH=00.
        org 100h
        mov ax, 0010h
        int 10h
        mov ax, 1000h           ; background := magenta, which DOSBox's own text lacks
        mov bx, 0500h
        int 10h
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        ret
