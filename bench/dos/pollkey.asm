; Waits for a key the way a polling game does: mode 10h, a magenta page, INT 16h AH=01 in a loop.
        org 100h
        mov ax, 0010h
        int 10h
        mov ax, 1000h           ; background := magenta, which DOSBox's own text lacks
        mov bx, 0500h
        int 10h
poll:   mov ah, 01h
        int 16h
        jz poll
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        ret
