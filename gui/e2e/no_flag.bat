@echo off
rem A launcher that ends without making __flag1 (the test of our mend).
echo this launcher makes no flag>__output.txt
