! The table-row layout written with an internal formatted WRITE into a CHARACTER buffer,
! memory to memory, for the same four rows as BM_TableRowRecord; prints records per second.
program gfortran_rows
  implicit none
  integer, parameter :: n = 400000
  real :: rows(5, 4)
  character(len=58) :: record
  integer(8) :: start, finish, rate, checksum
  integer :: i
  rows(:, 1) = [0.6, 0.21, 0.21, 1.2, -0.44]
  rows(:, 2) = [1.0, 1.0, 1.2e-7, 1.6, -1.2]
  rows(:, 3) = [2.0, 0.015, -0.23, 0.36, -2.7]
  rows(:, 4) = [9.0, 2.0e-5, -0.038, 0.014, -3.1]
  checksum = 0
  call system_clock(start, rate)
  do i = 0, n - 1
    write (record, '(" ", 5(G9.2, 3X))') rows(:, mod(i, 4) + 1)
    checksum = checksum + ichar(record(4:4))
  end do
  call system_clock(finish)
  write (*, '(ES12.4, 1X, I0)') real(n, 8) * real(rate, 8) / real(finish - start, 8), checksum
end program gfortran_rows
