; An animation paced like the match display: a tone change on every timer tick, the whole page
; redrawn every 9 ticks (half a second), HLT in between; a key ends it.
        org 100h
        mov ax, 0010h
        int 10h
        mov al, 0B6h            ; PIT channel 2, square wave, divisor to follow
        out 43h, al
        in al, 61h
        or al, 3                ; speaker on, gated by channel 2
        out 61h, al
        xor bp, bp              ; ticks seen
        mov es, bp
        mov si, [es:046Ch]
idle:   hlt
        mov ah, 01h
        int 16h
        jnz done
        xor ax, ax
        mov es, ax
        mov ax, [es:046Ch]
        cmp ax, si
        je idle
        mov si, ax
        inc bp
        ; A new note each tick: divisors 1000 to 4000 (1193 Hz to 298 Hz).
        mov ax, bp
        and ax, 15
        mov cx, 200
        mul cx
        add ax, 1000
        out 42h, al
        mov al, ah
        out 42h, al
        ; Every 9 ticks, all of the page in the next colour, then a band in another.
        mov ax, bp
        xor dx, dx
        mov cx, 9
        div cx
        test dx, dx
        jnz idle
        mov dx, 3C4h            ; sequencer: write to all four planes
        mov ax, 0F02h
        out dx, ax
        mov dx, 3CEh            ; set/reset := colour, enabled for all planes
        mov ax, bp
        mov ah, al
        and ah, 15
        xor al, al
        out dx, ax
        mov ax, 0F01h
        out dx, ax
        mov ax, 0A000h
        mov es, ax
        xor di, di
        mov cx, 28000           ; 640 x 350 / 8 bytes a plane
        rep stosb
        mov ax, bp              ; a band of 50 rows in the colour after
        inc ax
        mov ah, al
        and ah, 15
        xor al, al
        out dx, ax
        mov di, 150 * 80
        mov cx, 50 * 80
        rep stosb
        mov ax, 0001h           ; set/reset off again for the BIOS
        out dx, ax
        jmp idle
done:   in al, 61h
        and al, 0FCh
        out 61h, al
        xor ah, ah
        int 16h
        mov ax, 0003h
        int 10h
        ret
