@echo off
rem A launcher that ends without making __flag1.
echo this launcher makes no flag>__output.txt
