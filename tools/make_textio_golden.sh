#!/usr/bin/env bash
# Regenerates tests/textio/golden/cases.txt: how gfortran's run-time library
# writes and reads each case below. Run by hand when cases are added; the
# tests only read the committed file.
#
#   tools/make_textio_golden.sh [path/to/fortran-oracle]
#
# Case lines (TAB separated): mode, edit list, then the values (write:
# i:INT d:DOUBLE r:SINGLE s:TEXT) or the one input text (read, readi).
# Output file: each case line, then a line "=<TAB>result". For write the
# result is the output with every line end shown as '|' (a record left open
# by '$' has none at the end); for read the value as %.17e, or "error".
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
oracle=${1:-$here/../shared/tools/fortran-oracle}
out=$here/tests/textio/golden/cases.txt
tmp=$(mktemp); bin=$(mktemp -d); trap 'rm -rf "$tmp" "$bin"' EXIT
# Long value lists make statements wider than gfortran's default line limit.
real_gfortran=$(command -v gfortran)
printf '#!/bin/sh\nexec "%s" -ffree-line-length-none "$@"\n' "$real_gfortran" > "$bin/gfortran"
chmod +x "$bin/gfortran"; PATH=$bin:$PATH
T=$'\t'
{
  echo "# made by tools/make_textio_golden.sh with gfortran $(gfortran -dumpversion); do not edit"
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    case $line in \#*) continue ;; esac
    IFS=$T read -r -a f <<<"$line"
    mode=${f[0]} fmt=${f[1]}
    args=("${f[@]:2}")
    printf '%s\n' "$line"
    case $mode in
      write)
        res=$("$oracle" write "$fmt" "${args[@]}" | tr -d '\n')
        open='|  (the record is left open: no line end)'
        case $res in *"$open") res=${res%"$open"} ;; esac ;;
      read|readi)
        res=$("$oracle" "$mode" "$fmt" "${args[0]}" | tr -d '\n'); res=${res%|}
        case $res in error*) res=error ;; esac ;;
      *) echo "unknown mode $mode" >&2; exit 1 ;;
    esac
    printf '=\t%s\n' "$res"
  done
} > "$tmp" <<'CASES'
# --- single descriptors
write	(I5)	i:42
write	(I5)	i:-42
write	(I3,I3,I2,I1)	i:999	i:-99	i:-5	i:0
write	(I3,I2,I1)	i:1000	i:100	i:-1
write	(10I5)	i:1	i:-2	i:30	i:-400	i:5000	i:99999	i:100000	i:-9999	i:0	i:7
write	(F10.4)	d:3.14159265
write	(F6.2)	d:0.125
write	(F6.2)	d:0.375
write	(F6.2)	d:-0.125
write	(F6.2)	d:2.675
write	(F4.2,F5.0,F3.0,F2.0,F1.0)	d:0.625	d:2.5	d:0.3	d:0	d:0
write	(F8.5)	d:-0.000001
write	(F8.5)	d:-0.0
write	(F4.1,F5.1)	d:-0.04	d:-0.04
write	(F6.5)	d:0.5
write	(F7.5)	d:0.5
write	(F6.5)	d:-0.5
write	(F5.2)	d:99.996
write	(F5.2,F5.2)	d:123.4	d:-12.345
write	(F12.8)	d:-3e-9
write	(F12.8)	d:1234.5
write	(F20.10)	r:0.662
write	(F20.10)	r:-1.234567
write	(F20.10)	d:0.662
write	('nato',6X,F10.5)	r:3
write	(F10.5)	d:1e25
write	(16F5.1)	d:1	d:-1	d:0.05	d:0.15	d:0.25	d:0.35	d:-0.05	d:10.45	d:99.95	d:-9.95	d:999.9	d:-99.9	d:1000	d:0	d:0.04	d:-0.04
write	(E15.6)	d:1
write	(E15.6)	d:-1.23456789e-119
write	(E13.6)	d:-1.23456789e-119
write	(E12.4)	d:1e-100
write	(E12.4)	d:9.99995
write	(E12.4)	d:9.99985
write	(E10.4,E11.4)	d:-1	d:-1
write	(E9.2)	d:1e100
write	(E8.4)	d:1
write	(E11.3,E11.3)	d:0	d:-0.0
write	(6E15.6)	d:0.5	d:-0.5	d:123456789	d:1e-5	d:6.02214076e23	d:-1.6e-19
write	(3(A,E12.4))	s:a=	d:1.5	s: b=	d:-2.5e-12	s: c=	d:3e33
write	(A5)	s:ab
write	(A3)	s:abcdef
write	(A)	s:  lead and trail  
write	(A1,A2)	s:x	s:yz
write	(A2,3F15.6)	s:C 	d:0.1	d:-1.2345678	d:12345.678901
write	(I5,3F20.10)	i:6	d:0.7071067812	d:-1.5	d:1e-11
# --- literals, blanks, records
write	('it''s',1X,'''q''')
write	("say ""hi""",2X,'x')
write	(3X,'a',2X)
write	(5X,F8.3)
write	(2(I2,1X),:,'z')	i:1	i:2
write	(2(I2,1X),'z')	i:1	i:2
write	(I3,:,' more')	i:1
write	(I3,' more',:,I3,' end')	i:1
write	('a',3X,$)
write	('a',$,'b')
write	(' skip internal part ',$)
write	(/,' GROUP CODE = ',$)
write	(/)
write	(/,'text')
write	('text',/)
write	(2/)
write	(/,/,/,5X,' THE (''internal'')-L MATRIX & FREQUENCIES ',I3)
write	(/,/,/,5X,' THE (''internal'')-L MATRIX & FREQUENCIES ',I3)	i:7
write	(/,7X,'atoms & coordinates',/,28X,'x',11X,'y',11X,'z')
write	(1X,10('****'))
write	(/,1X,'REFERENCE OF LINEAR BEND ERRONOUSLY DEFINED,COORDINATE NO.  ',I3,/,1X,10('****'))	i:12
# --- repeats, groups and reversion
write	(2X,I3,9F12.8)	i:7	d:1.25	d:-3e-9	d:0.5	d:2	d:3	d:-4	d:5.123456785	d:6	d:7
write	(2X,I3,9F12.8)	i:7	d:1.25	d:-3e-9
write	(7X,9(5X,I2,5X))	i:1	i:2	i:3	i:4	i:5	i:6	i:7	i:8	i:9	i:10	i:11
write	(7X,9(5X,I2,5X))	i:1	i:2	i:3
write	(I3,2(1X,I2))	i:1	i:2	i:3	i:4	i:5	i:6
write	(1X,I2)	i:1	i:2	i:3
write	(I2,2(I2,3(I1)))	i:1	i:2	i:3	i:4	i:5	i:6	i:7	i:8	i:9	i:0	i:1	i:2	i:3
write	(I2,(I3),(I4))	i:1	i:2	i:3	i:4	i:5
write	(/,(6E15.6))
write	(/,(6E15.6))	d:1	d:2	d:3	d:4	d:5	d:6	d:7	d:8
write	(5X,I3,'.',2X,F10.4,5X,10F10.6,:,/,(26X,10F10.6))	i:1	d:1234.5678	d:0.1	d:-0.2	d:0.3	d:-0.4	d:0.5
write	(5X,I3,'.',2X,F10.4,5X,10F10.6,:,/,(26X,10F10.6))	i:2	d:-98.76	d:0.1	d:0.2	d:0.3	d:0.4	d:0.5	d:0.6	d:0.7	d:0.8	d:0.9	d:1
write	(5X,I3,'.',2X,F10.4,5X,10F10.6,:,/,(26X,10F10.6))	i:3	d:5	d:1	d:2	d:3	d:4	d:5	d:6	d:7	d:8	d:9	d:10	d:-1	d:-2	d:-3	d:-4	d:-5	d:-6	d:-7	d:-8	d:-9	d:-10	d:0.25	d:0.75
write	(5X,I3,'.',2X,2F10.2,5X,8(I3,'(',F4.0,')',1X),:,/,(36X,8(I3,'(',F4.0,')',1X)))	i:4	d:1500.25	d:-2.5	i:1	d:45	i:2	d:30	i:13	d:12
write	(5X,I3,'.',2X,2F10.2,5X,8(I3,'(',F4.0,')',1X),:,/,(36X,8(I3,'(',F4.0,')',1X)))	i:5	d:3000	d:1	i:1	d:10	i:2	d:10	i:3	d:10	i:4	d:10	i:5	d:10	i:6	d:10	i:7	d:10	i:8	d:10	i:9	d:5	i:10	d:4.5	i:11	d:3.5
write	(A1,9X,A3,7X,A4,6X,4(A3,'.',6X))	s:K	s:STR	s:    	s:  1	s:  2
write	(A1,9X,A3,7X,A4,6X,4(A3,'.',6X))	s: 	s:BEN	s:    	s:  1	s:  2	s:  3
write	(5X,I3,'.',4X,F8.2,2X,20(I3,'(',F5.0,')'))	i:1	d:3456.78	i:1	d:10	i:2	d:9	i:3	d:8	i:4	d:7	i:5	d:6	i:6	d:5	i:7	d:4	i:8	d:3	i:9	d:2	i:10	d:1	i:11	d:10	i:12	d:9	i:13	d:8	i:14	d:7	i:15	d:6	i:16	d:5	i:17	d:4	i:18	d:3	i:19	d:2	i:20	d:1	i:21	d:2	i:22	d:3	i:23	d:4	i:24	d:5	i:25	d:6
write	(16F5.1)	d:1	d:2	d:3	d:4	d:5	d:6	d:7	d:8	d:9	d:10	d:11	d:12	d:13	d:14	d:15	d:16	d:17	d:18
write	(10I5)	i:1	i:2	i:3	i:4	i:5	i:6	i:7	i:8	i:9	i:10	i:11	i:12
# --- input fields
read	(F20.10)	        0.6620000000
read	(F20.10)	                 662
read	(F20.10)	    
read	(F20.10)	  -1.5E+02
read	(F20.10)	  -1.5D-02
read	(F20.10)	  1.5e3
read	(F20.10)	  12345E2
read	(F20.10)	  1 2.3 4
read	(F20.10)	  -1.5+3
read	(F20.10)	  x1y2
read	(F20.10)	  1.2.3
read	(F20.10)	  1.5e
read	(F20.10)	  .5
read	(F20.10)	  5.
read	(F9.5)	    12345
read	(F9.5)	  1234567
read	(F9.5)	  -1.0
read	(F9.5)	 - 3
read	(F9.5)	  1.5E-3
read	(F9.5)	  15E-3
read	(F10.4)	   -0.7071
read	(F10.4)	     12345
read	(F10.4)	  1 2 3 4 
read	(F10.4)	  -1 2 3
read	(F10.4)	       1D2
read	(F10.4)	        1D
read	(F10.4)	   1.5-3
read	(F10.4)	   0.5abc
read	(F10.4)	+
readi	(I5)	   42
readi	(I5)	  -42
readi	(I5)	 4 2 
readi	(I5)	     
readi	(I5)	  4.0
readi	(I5)	  4x
CASES
mv "$tmp" "$out"
echo "wrote $out"
