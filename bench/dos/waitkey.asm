; Waits for a key on a magenta page in mode 10h, as a game at a question does: polling with
; INT 16h AH=01, or with -DBLOCKING the BIOS's blocking read, AH=00.
        org 100h
        mov ax, 0010h
        int 10h
        mov ax, 1000h           ; background := magenta, which DOSBox's own text lacks
        mov bx, 0500h
        int 10h
%ifndef BLOCKING
poll:   mov ah, 01h
        int 16h
        jz poll
%endif
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        ret
